# Writes the reference pages into a C++ source as string constants, so that the help at the
# console prints the same text as docs/ without reading any file at run time.
# In: OUTPUT, the source to write; DOCS, the docs folder; PAGES, the page names in order,
# separated by commas.
string(REPLACE "," ";" PAGES "${PAGES}")
set(text "// Generated from docs/*.md by docs/helptext.cmake; edit the pages, not this file.\n")
string(APPEND text "#include \"console/help.h\"\n\nnamespace w {\n\nconst HelpPage HELP_PAGES[] = {\n")
foreach(page ${PAGES})
  file(READ ${DOCS}/${page}.md content)
  string(FIND "${content}" ")wdoc\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${page}.md holds the raw-string delimiter )wdoc\"")
  endif()
  string(APPEND text "  {\"${page}\", R\"wdoc(${content})wdoc\"},\n")
endforeach()
string(APPEND text "  {nullptr, nullptr},\n};\n\n}  // namespace w\n")
file(WRITE ${OUTPUT} "${text}")
