# The reference pages of docs/ and the command that turns them into the help text built into the
# binary. The pages in the order the topic list shows them:
set(W_DOC_PAGES nouns verbs adverbs control names io reserved library console)

# Sets out_var to the generated source, made in the calling project's build tree from the pages
# under root/docs.
function(w_help_source root out_var)
  set(W_DOC_FILES "")
  foreach(page ${W_DOC_PAGES})
    list(APPEND W_DOC_FILES ${root}/docs/${page}.md)
  endforeach()
  # A reference page (a lower-case name) missing from the list would be neither in the help nor
  # tested; pages named in capitals, such as ARCHITECTURE.md, are about the source instead.
  file(GLOB W_DOC_FOUND CONFIGURE_DEPENDS RELATIVE ${root}/docs ${root}/docs/*.md)
  foreach(found ${W_DOC_FOUND})
    string(REGEX REPLACE "\\.md$" "" found_page ${found})
    if(found_page MATCHES "^[a-z]" AND NOT found_page IN_LIST W_DOC_PAGES)
      message(FATAL_ERROR "docs/${found} is not in W_DOC_PAGES: add it there so that help and tests see it")
    endif()
  endforeach()
  set(W_HELP_SOURCE ${CMAKE_BINARY_DIR}/generated/helptext.cpp)
  string(REPLACE ";" "," W_DOC_PAGE_ARG "${W_DOC_PAGES}")
  add_custom_command(OUTPUT ${W_HELP_SOURCE}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${W_HELP_SOURCE} -DDOCS=${root}/docs
            -DPAGES=${W_DOC_PAGE_ARG} -P ${root}/docs/helptext.cmake
    DEPENDS ${W_DOC_FILES} ${root}/docs/helptext.cmake
    COMMENT "Building the help text from docs/" VERBATIM)
  set(${out_var} ${W_HELP_SOURCE} PARENT_SCOPE)
endfunction()
