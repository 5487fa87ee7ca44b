// Help at the console, read from the reference pages built into the binary: each page is a
// title, an introduction and entries headed "## " with the entry's topics as code spans.
#include "console/help.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace w {

namespace {

struct Entry {
  std::vector<std::string> topics;  // the code spans of the heading
  std::string label;                // the heading's words after them
  std::string_view body;            // the lines after the heading, up to the next entry
};

struct Page {
  cS name;
  std::string_view title;
  std::string_view introduction;
  std::vector<Entry> entries;
};

std::string_view lineAt(std::string_view text, size_t at) {
  size_t end = text.find('\n', at);
  return text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// A heading such as "`_sin` `_cos` mathematics": code spans are delimited by runs of backquotes
// of one length, so "`` ` ``" is the topic "`".
Entry parseHeading(std::string_view h) {
  Entry e;
  size_t i = 0;
  while (i < h.size()) {
    if (h[i] == ' ') {
      i++;
      continue;
    }
    if (h[i] != '`') break;
    size_t run = 0;
    while (i + run < h.size() && h[i + run] == '`') run++;
    std::string fence(run, '`');
    size_t close = h.find(fence, i + run);
    if (close == std::string_view::npos) break;
    e.topics.emplace_back(trimmed(h.substr(i + run, close - i - run)));
    i = close + run;
  }
  e.label = std::string(trimmed(h.substr(i)));
  return e;
}

Page parsePage(const HelpPage& source) {
  Page page{source.name, {}, {}, {}};
  std::string_view text = source.text;
  size_t at = 0, introStart = 0;
  Entry* open = nullptr;
  size_t bodyStart = 0;
  auto closeEntry = [&](size_t end) {
    if (open) open->body = trimmed(text.substr(bodyStart, end - bodyStart));
  };
  while (at < text.size()) {
    std::string_view line = lineAt(text, at);
    size_t next = at + line.size() + 1;
    if (line.rfind("# ", 0) == 0 && page.title.empty()) {
      page.title = line.substr(2);
      introStart = next;
    } else if (line.rfind("## ", 0) == 0) {
      if (!open) page.introduction = trimmed(text.substr(introStart, at - introStart));
      closeEntry(at);
      page.entries.push_back(parseHeading(line.substr(3)));
      open = &page.entries.back();
      bodyStart = next;
    }
    at = next;
  }
  if (!open) page.introduction = trimmed(text.substr(introStart));
  closeEntry(text.size());
  return page;
}

const std::vector<Page>& pages() {
  static const std::vector<Page> parsed = [] {
    std::vector<Page> all;
    for (const HelpPage* p = HELP_PAGES; p->name; p++) all.push_back(parsePage(*p));
    return all;
  }();
  return parsed;
}

void printTopics(const Entry& e) {
  for (size_t i = 0; i < e.topics.size(); i++)
    std::printf("%s%s", i ? " " : "", e.topics[i].c_str());
}

// The text as written, without the fences around the examples.
void printBody(std::string_view body) {
  size_t at = 0;
  while (at < body.size()) {
    std::string_view line = lineAt(body, at);
    at += line.size() + 1;
    if (line.rfind("```", 0) == 0) continue;
    std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
  }
}

// One line per page, its topics wrapped to the width of a terminal.
void listTopics() {
  std::puts("Help: \\h and a topic prints its entry; \\h and a page name lists that page.");
  const size_t width = 96, indent = 10;
  for (const Page& p : pages()) {
    std::string line = p.name;
    line.resize(indent, ' ');
    line.append(p.title).append(":");
    for (const Entry& e : p.entries)
      for (const std::string& t : e.topics) {
        if (line.size() + 1 + t.size() > width) {
          std::puts(line.c_str());
          line.assign(indent, ' ');
          line.append(t);
        } else {
          line.append(" ").append(t);
        }
      }
    std::puts(line.c_str());
  }
}

void listPage(const Page& p) {
  std::printf("%.*s\n\n", static_cast<int>(p.title.size()), p.title.data());
  printBody(p.introduction);
  std::fputs("\n", stdout);
  for (const Entry& e : p.entries) {
    std::fputs("  ", stdout);
    printTopics(e);
    std::printf("  %s\n", e.label.c_str());
  }
}

}  // namespace

bool helpCommand(cS rest) {
  if (*rest && *rest != ' ' && *rest != '\t' && *rest != '\n') return false;
  std::string_view topic = trimmed(rest);
  if (topic.empty()) {
    listTopics();
    return true;
  }
  for (const Page& p : pages())
    if (topic == p.name) {
      listPage(p);
      return true;
    }
  bool found = false;
  for (const Page& p : pages())
    for (const Entry& e : p.entries)
      for (const std::string& t : e.topics)
        if (topic == t) {
          if (found) std::fputs("\n", stdout);
          printTopics(e);
          std::printf("  %s\n\n", e.label.c_str());
          printBody(e.body);
          found = true;
          break;
        }
  if (!found)
    std::printf("no help topic \"%.*s\"; \\h lists the topics\n", static_cast<int>(topic.size()),
                topic.data());
  std::fflush(stdout);
  return true;
}

}  // namespace w
