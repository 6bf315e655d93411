// Writes the parts of velvane-cli's manual page, bash completion and AppStream
// description that list its options, from the option table, into copies of
// their hand-written templates. Run by the build; not installed.
//
//   velvane-cli-docs man|completion|metainfo TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/Options.h"

namespace {

// roff's minus sign for every "-" of an option's name.
std::string RoffName(const std::string& name) {
  std::string text;
  for (char c : name) text += c == '-' ? std::string("\\-") : std::string(1, c);
  return text;
}

// The tag line of the option's paragraph: ".BR \-r ", " \-\-resample =\fIMETHOD\fR".
std::string ManualTag(const TCliOption& option) {
  const std::string name = "\\-\\-" + RoffName(option.Name);
  const std::string value =
      option.Value != nullptr ? std::string(" =\\fI") + option.Value + "\\fR" : "";
  if (option.Short != 0)
    return std::string(".BR \\-") + option.Short + " \", \" " + name + value;
  return (option.Value != nullptr ? ".BR " : ".B ") + name + value;
}

std::string ManualOptions() {
  std::string text;
  for (const TCliOption& option : kCliOptions)
    text += ".TP\n" + ManualTag(option) + "\n" + option.Manual + "\n";
  return text;
}

// "-r | --resample", as a case pattern of the shell.
std::string Pattern(const TCliOption& option) {
  return (option.Short != 0 ? std::string("-") + option.Short + " | " : "") + "--" + option.Name;
}

std::string Join(const std::string& text, const std::string& separator, const std::string& more) {
  return text.empty() ? more : text + separator + more;
}

// The replies after an option, as arms of the completion's "case $prev".
std::string CompletionCases() {
  std::string cases, directories, silent;
  for (const TCliOption& option : kCliOptions) {
    if (!option.Choices.empty()) {
      std::string words;
      for (const char* choice : option.Choices) words = Join(words, " ", choice);
      cases += "        " + Pattern(option) + ")\n            COMPREPLY=($(compgen -W '" + words +
               "' -- \"$cur\"))\n            return\n            ;;\n";
    } else if (option.OptionalValue) {
      continue;  // its value or an operand: see OptionalDirectories
    } else if (option.Completion == TValueCompletion::Directory) {
      directories = Join(directories, " | ", Pattern(option));
    } else if (option.Value != nullptr || option.Job || option.Final) {
      silent = Join(silent, " | ", Pattern(option));
    }
  }
  if (!directories.empty())
    cases += "        " + directories + ")\n            _filedir -d\n            return\n            ;;\n";
  if (!silent.empty()) cases += "        " + silent + ")\n            return\n            ;;\n";
  return cases;
}

// The options whose folder follows "=" or comes as the next operand.
std::string OptionalDirectories() {
  std::string text;
  for (const TCliOption& option : kCliOptions)
    if (option.OptionalValue && option.Completion == TValueCompletion::Directory)
      text = Join(text, "|", std::string("--") + option.Name);
  return text;
}

std::string WithValue() {
  std::string text;
  for (const TCliOption& option : kCliOptions)
    if (option.Value != nullptr && !option.OptionalValue) {
      if (option.Short != 0) text = Join(text, "|", std::string("-") + option.Short);
      text = Join(text, "|", std::string("--") + option.Name);
    }
  return text;
}

std::string LongOptions() {
  std::string text;
  for (const TCliOption& option : kCliOptions)
    text = Join(text, " ", std::string("--") + option.Name + (option.Value != nullptr ? "=" : ""));
  return text;
}

// The options as an AppStream list: each one's --help text on one line.
std::string MetainfoOptions() {
  std::string text = "    <ul>\n";
  for (const TCliOption& option : kCliOptions) {
    std::string help = option.Help;
    for (char& c : help)
      if (c == '\n') c = ' ';
    std::string escaped;
    for (char c : help) escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
    text += std::string("      <li>--") + option.Name +
            (option.Value != nullptr ? std::string("=") + option.Value : "") + ": " + escaped +
            "</li>\n";
  }
  return text + "    </ul>\n";
}

void ReplaceAll(std::string& text, const std::string& marker, const std::string& with) {
  for (std::size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + with.size()))
    text.replace(at, marker.size(), with);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: velvane-cli-docs man|completion|metainfo TEMPLATE OUTPUT\n");
    return 2;
  }
  const std::string kind = argv[1];
  std::ifstream in(argv[2]);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  if (!in) {
    std::fprintf(stderr, "velvane-cli-docs: cannot read %s\n", argv[2]);
    return 1;
  }
  if (kind == "man") {
    ReplaceAll(text, "@OPTIONS@\n", ManualOptions());
  } else if (kind == "completion") {
    ReplaceAll(text, "@WITH_VALUE@", WithValue());
    ReplaceAll(text, "@VALUE_CASES@\n", CompletionCases());
    ReplaceAll(text, "@OPTIONAL_DIRECTORY@", OptionalDirectories());
    ReplaceAll(text, "@LONG_OPTIONS@", LongOptions());
  } else if (kind == "metainfo") {
    ReplaceAll(text, "    <!-- velvane-cli options -->\n", MetainfoOptions());
  } else {
    std::fprintf(stderr, "velvane-cli-docs: unknown kind %s\n", argv[1]);
    return 2;
  }
  std::ofstream out(argv[3]);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "velvane-cli-docs: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
