#include "LaunchRecord.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "utils/Paths.h"
#include "utils/TextConversion.h"

namespace {

void appendLine(const wchar_t* name, const std::string& line) {
  const std::wstring record = joinPath(moduleDirectory(), name);
  std::ofstream out(std::filesystem::u8path(toUtf8Lenient(record)),
                    std::ios::app | std::ios::binary);
  out << line << "\n";
}

} // namespace

void recordLaunch(const std::vector<std::wstring>& arguments) {
  appendLine(L"qmclient-launches.txt", arguments.empty() ? "" : toUtf8Lenient(arguments.front()));
  nlohmann::json all = nlohmann::json::array();
  for (const std::wstring& argument : arguments) {
    all.push_back(toUtf8Lenient(argument));
  }
  appendLine(L"qmclient-arguments.jsonl", all.dump());
}
