/*
 * Turns qmtag's arguments into an Options value. parseOptions maps the first argument to a Command
 * and then walks the rest of them. An argument longer than one character that starts with '-' goes
 * to takeOption, and any other argument is a file name. takeOption sends --appended to takeFlag
 * and looks member options up in kMemberOptions, which also gives each value its JSON member name.
 * The file count and, for set and stamp, the presence of a member are checked after the walk, so
 * option errors are reported first.
 */
#include "qmtag/Options.h"

namespace qmtag {

const char* const kUsage =
    "usage: qmtag set [--appended] [--game ID] [--locale LOCALE] [--client-id ID] [--injection ID]"
    " IN OUT\n"
    "       qmtag stamp [--game ID] [--locale LOCALE] [--client-id ID] [--injection ID] IN OUT\n"
    "       qmtag get FILE\n"
    "       qmtag remove IN OUT\n"
    "set writes the download tag into the signed installer IN as OUT, replacing an older tag in\n"
    "its form; an untagged file gets it in a certificate added to the signature, with a room of\n"
    "fixed size (printed: file offset and size), or after the signature with --appended.\n"
    "stamp writes a new tag into that room of IN as OUT and changes no other byte.\n"
    "get prints the JSON text of FILE's tag (its form on standard error), remove writes IN\n"
    "without its tag as OUT.\n";

namespace {

// The JSON member of each member option of set and stamp.
const std::map<std::string, std::string> kMemberOptions = {
    {"--game", "g"}, {"--locale", "l"}, {"--client-id", "c"}, {"--injection", "i"}};

// Only set and stamp accept member options, and both must be given at least one.
bool takesMembers(Command command) { return command == Command::Set || command == Command::Stamp; }

// Takes the flag `argument` ("--appended", perhaps with a value, which it refuses) into
// `options`.
void takeFlag(const std::string& argument, Options& options) {
  // Any command but set reports --appended as unknown, as it does any option the command does not
  // take.
  if (options.command != Command::Set) {
    throw UsageError("unknown option --appended");
  }
  // The name was cut at '=', so a form such as "--appended=x" also arrives here and is refused.
  if (argument != "--appended") {
    throw UsageError("option --appended takes no value");
  }
  if (options.appended) {
    throw UsageError("option --appended is given twice");
  }
  options.appended = true;
}

// Takes the option at `arguments[at]` (and its value) into `options`; returns the index after it.
std::size_t takeOption(const std::vector<std::string>& arguments, std::size_t at,
                       Options& options) {
  const std::string& argument = arguments[at];
  // "--game=X" splits into a name and a value; without '=', the whole argument is the name.
  const std::size_t equals = argument.find('=');
  const std::string name = argument.substr(0, equals);
  if (name == "--appended") {
    takeFlag(argument, options);
    return at + 1;
  }
  const auto member = kMemberOptions.find(name);
  // An option missing from the table, or a member option given to get, remove or help, is unknown.
  if (member == kMemberOptions.end() || !takesMembers(options.command)) {
    throw UsageError("unknown option " + name);
  }
  std::string value;
  if (equals != std::string::npos) {
    value = argument.substr(equals + 1);
  } else if (++at < arguments.size()) {
    value = arguments[at];
  } else {
    throw UsageError("option " + name + " needs a value");
  }
  if (value.empty()) {
    throw UsageError("option " + name + " needs a non-empty value");
  }
  // emplace keeps the first value and returns false for a repeat, as in "--game=a --game b".
  if (!options.members.emplace(member->second, value).second) {
    throw UsageError("option " + name + " is given twice");
  }
  // After a separate value, `at` points at the value itself, so this skips past both arguments.
  return at + 1;
}

Command commandNamed(const std::string& name) {
  // help, --help and -h all mean Help; only the first argument is looked up here.
  static const std::map<std::string, Command> kCommands = {
      {"set", Command::Set},       {"stamp", Command::Stamp}, {"get", Command::Get},
      {"remove", Command::Remove}, {"help", Command::Help},   {"--help", Command::Help},
      {"-h", Command::Help}};
  const auto found = kCommands.find(name);
  if (found == kCommands.end()) {
    throw UsageError("unknown command " + name);
  }
  return found->second;
}

} // namespace

Options parseOptions(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    throw UsageError("no command given");
  }
  Options options;
  options.command = commandNamed(arguments[0]);
  std::vector<std::string> files;
  for (std::size_t at = 1; at < arguments.size();) {
    // A lone "-" counts as a file name.
    if (arguments[at].size() > 1 && arguments[at][0] == '-') {
      at = takeOption(arguments, at, options);
    } else {
      files.push_back(arguments[at++]);
    }
  }
  // get takes one file, help takes none, and the other commands take two.
  const std::size_t wanted = options.command == Command::Get    ? 1
                             : options.command == Command::Help ? 0
                                                                : 2;
  if (files.size() != wanted) {
    throw UsageError("expected " + std::to_string(wanted) + " file name(s), got " +
                     std::to_string(files.size()));
  }
  if (takesMembers(options.command) && options.members.empty()) {
    throw UsageError(std::string(options.command == Command::Set ? "set" : "stamp") +
                     " needs at least one of --game, --locale, --client-id, --injection");
  }
  // Names that a command does not take stay empty.
  options.input = wanted > 0 ? files[0] : std::string();
  options.output = wanted > 1 ? files[1] : std::string();
  return options;
}

} // namespace qmtag
