// velvane-cli's options, each described once: its names, its value, its help
// text, its manual paragraph, what completion offers for its value and how it
// is parsed. --help, the parser, the manual page's OPTIONS section, the bash
// completion's words and the AppStream option list are all made from
// kCliOptions.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "background/Generation.h"

// What the command line asks for, as the options and operands left it.
struct TCommandLine {
  TGenerationOptions Generation;
  // Options of generation only given, and those that need a partner.
  bool GenerationOnlyGiven = false, FocusGiven = false, PadColorGiven = false;
  bool ListGames = false, Assemble = false, Check = false, Restore = false, Help = false,
       Version = false;
  bool ScreenGiven = false, Strict = false;
  int Threads = 0;  // --threads, or 0 for the machine's default
  // The folders given to --assemble=, --check= and --restore=.
  std::vector<std::string> Folders;
  const char* Game = nullptr;
  const char* ModDir = nullptr;
};

// The most --threads takes.
inline constexpr int kMaxThreads = 1024;

// A wrong command line: reported with a hint at --help, status 2.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the completion offers where the option's value goes, besides the
// option's choices when it has them.
enum class TValueCompletion { Nothing, Directory };

struct TCliOption {
  const char* Name = nullptr;   // long name, without "--"
  char Short = 0;               // short letter, or 0
  bool Job = false;             // a job of its own instead of generating tiles
  bool Final = false;           // answered at once, whatever else the line holds
  const char* Value = nullptr;  // the value's name ("METHOD"), or nullptr for a flag
  // The value only after "=": otherwise the option takes the next operand,
  // or none.
  bool OptionalValue = false;
  // The value's words, for a value that must be one of them ("nearest", ...).
  std::span<const char* const> Choices = {};
  const char* ValueNoun = nullptr;  // a wrong choice's name in messages ("resample method")
  TValueCompletion Completion = TValueCompletion::Nothing;
  bool GenerationOnly = false;  // only with generation: a usage error otherwise
  const char* Help = nullptr;   // --help's text, lines split by '\n'
  const char* Manual = nullptr; // the manual page's paragraph, in roff
  // Applies the option (its value, or nullptr) to the command line; raises
  // EUsage for a wrong value.
  void (*Apply)(const TCliOption& option, const char* value, TCommandLine& command) = nullptr;
};

extern const std::span<const TCliOption> kCliOptions;

// The index of value among option's choices; raises EUsage "invalid <noun>
// '<value>' (a, b or c)" when it is none of them.
std::size_t ChoiceIndex(const TCliOption& option, const char* value);

// Parses argv's options into command; returns the index of the first operand.
// Raises EUsage for an unknown option, a missing value or a wrong one.
int ParseOptions(int argc, char** argv, TCommandLine& command);

// The options part of --help: one entry per option, its text aligned.
std::string OptionsHelp();
// "--a, --b and --c": the long names of the options for which pick is true.
std::string OptionNames(bool (*pick)(const TCliOption&));
