// qmtag's command line.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace qmtag {

// A command line qmtag cannot follow; what() says why.
class UsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The usage text, lines ending in '\n'.
extern const char* const kUsage;

enum class Command { Set, Stamp, Get, Remove, Help };

struct Options {
  Command command = Command::Help;
  // For set and stamp: JSON member name ("g", "l", "c", "i") to value, only those given.
  std::map<std::string, std::string> members;
  // For set: --appended, the appended form for a file without a tag.
  bool appended = false;
  // set, stamp and remove read `input` and write `output`; get reads `input`.
  std::string input;
  std::string output;
};

// Reads the arguments after the program name (UTF-8):
//   set [--appended] [--game G] [--locale L] [--client-id C] [--injection I] IN OUT
//   stamp [--game G] [--locale L] [--client-id C] [--injection I] IN OUT
//   get FILE
//   remove IN OUT
//   help, --help or -h
// set and stamp need at least one member. A member option's value follows it as the next argument
// or after "="; --appended takes none. Throws UsageError for anything else: no or an unknown
// command or option, an option without a value, with an empty value or given twice, a value for
// --appended, options other than these for get and remove (and --appended for stamp), a missing or
// extra file name.
Options parseOptions(const std::vector<std::string>& arguments);

} // namespace qmtag
