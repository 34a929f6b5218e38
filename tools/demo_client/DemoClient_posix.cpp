// The demo client on POSIX: records its arguments and prints the URL (a terminal stands in for its
// window).
#include <cstdio>

#include "LaunchRecord.h"
#include "common/ToolArguments.h"
#include "utils/TextConversion.h"

int main(int argc, char** argv) {
  const std::vector<std::wstring> arguments = toolArguments(argc, argv);
  const std::wstring url = arguments.empty() ? std::wstring() : arguments.front();
  recordLaunch(arguments);
  std::printf("Quillmere Client (demo) opened with %s\n", toUtf8Lenient(url).c_str());
  return 0;
}
