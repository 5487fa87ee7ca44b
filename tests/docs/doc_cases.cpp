// Turns the examples of the reference pages into one case file and runs it with the case
// runner, so that every example shown in docs/ is checked against the interpreter.
//
// Examples are fenced blocks. In a ```w block, lines starting with "w> " are typed at the
// console and the other lines are what it prints; each block runs in a fresh interpreter.
// In a ```sh block, a line "$ w args" runs the interpreter with those arguments and no input,
// the lines after it are its output, and a following "$ echo $?" line gives the exit status.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Example {
  std::string where;
  std::vector<std::string> args;  // empty: the default, -b
  std::string status;
  std::vector<std::string> input, output;
};

// Splits a shell-like argument string: blanks separate, single quotes group. An argument
// holding a blank cannot be passed through a case file, so it is refused.
bool splitArgs(const std::string& s, std::vector<std::string>& args, std::string& error) {
  std::string current;
  bool inWord = false, quoted = false;
  for (char c : s) {
    if (quoted) {
      if (c == '\'') quoted = false;
      else if (c == ' ') {
        error = "an argument with a blank";
        return false;
      } else current += c;
    } else if (c == '\'') {
      quoted = inWord = true;
    } else if (c == ' ') {
      if (inWord) args.push_back(current);
      current.clear();
      inWord = false;
    } else {
      current += c;
      inWord = true;
    }
  }
  if (quoted) {
    error = "an unclosed quote";
    return false;
  }
  if (inWord) args.push_back(current);
  return true;
}

bool readPage(const std::string& path, std::vector<Example>& examples) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << path << ": cannot read\n";
    return false;
  }
  std::string line, fence;
  size_t number = 0;
  Example* current = nullptr;
  while (std::getline(in, line)) {
    number++;
    std::string where = path + ":" + std::to_string(number);
    if (fence.empty()) {
      if (line == "```w" || line == "```sh") fence = line.substr(3);
      if (fence == "w") {
        examples.push_back({where, {}, "", {}, {}});
        current = &examples.back();
      } else {
        current = nullptr;
      }
      continue;
    }
    if (line == "```") {
      fence.clear();
      current = nullptr;
      continue;
    }
    if (fence == "w") {
      if (line.rfind("w> ", 0) == 0) current->input.push_back(line.substr(3));
      else current->output.push_back(line);
      continue;
    }
    if (line.rfind("$ echo $?", 0) == 0) {
      std::string status;
      if (!current || !std::getline(in, status)) {
        std::cerr << where << ": a status with no command\n";
        return false;
      }
      number++;
      current->status = status;
      current = nullptr;
    } else if (line.rfind("$ w", 0) == 0) {
      examples.push_back({where, {}, "0", {}, {}});
      current = &examples.back();
      std::string error;
      if (!splitArgs(line.substr(3), current->args, error)) {
        std::cerr << where << ": " << error << "\n";
        return false;
      }
      if (current->args.empty()) {
        std::cerr << where << ": the interpreter needs arguments here\n";
        return false;
      }
    } else if (current) {
      current->output.push_back(line);
    }
  }
  if (!fence.empty()) {
    std::cerr << path << ": an unclosed example\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: doc_cases wcase w cases.t page.md...\n";
    return 2;
  }
  std::vector<Example> examples;
  for (int i = 4; i < argc; i++)
    if (!readPage(argv[i], examples)) return 2;
  std::ofstream out(argv[3]);
  for (const Example& e : examples) {
    out << "### " << e.where << "\n";
    if (!e.args.empty()) {
      out << "@args";
      for (const std::string& a : e.args) out << " " << a;
      out << "\n";
    }
    if (!e.status.empty() && e.status != "0") out << "@status " << e.status << "\n";
    for (const std::string& l : e.input) out << l << "\n";
    out << "---\n";
    for (const std::string& l : e.output) out << l << "\n";
  }
  out.close();
  if (!out) {
    std::cerr << argv[3] << ": cannot write\n";
    return 2;
  }
  if (examples.empty()) {
    std::cerr << "no examples found\n";
    return 1;
  }
  execl(argv[1], argv[1], argv[2], argv[3], static_cast<char*>(nullptr));
  std::perror(argv[1]);
  return 2;
}
