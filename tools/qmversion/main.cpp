// qmversion: makes the key pairs of the version document's signature, signs version documents and
// verifies them as the installer does (qmversion/VersionCommands.h has the commands).
#include <iostream>

#include "common/ToolArguments.h"
#include "qmversion/VersionCommands.h"
#include "utils/Clock.h"
#include "utils/TextConversion.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  try {
    for (const std::wstring& argument : toolArguments(argc, argv)) {
      arguments.push_back(toUtf8(argument));
    }
  } catch (const std::exception&) {
    std::cerr << "qmversion: an argument is no valid text\n";
    return 2;
  }
  return runQmversion(arguments, systemTime100ns() / 10000000, std::cout, std::cerr);
}
