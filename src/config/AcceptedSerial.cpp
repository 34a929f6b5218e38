#include "config/AcceptedSerial.h"

#include "config/RegistryKeys.h"
#include "utils/Registry.h"
#include "utils/TextConversion.h"

namespace {

std::wstring valueName(const std::string& channelName) {
  return L"VersionSerial." + toUtf16(channelName);
}

} // namespace

std::uint64_t readAcceptedSerial(const std::string& channelName) {
  const std::wstring text =
      readRegistryString(RegistryRoot::CurrentUser, RegistryKeys::mainKey, valueName(channelName));
  std::uint64_t serial = 0;
  if (text.empty() || text.size() > 20) {
    return 0;
  }
  for (const wchar_t c : text) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - L'0');
    if (c < L'0' || c > L'9' || serial > (UINT64_MAX - digit) / 10) {
      return 0;
    }
    serial = serial * 10 + digit;
  }
  return serial;
}

void raiseAcceptedSerial(const std::string& channelName, std::uint64_t serial) {
  if (serial <= readAcceptedSerial(channelName)) {
    return;
  }
  const std::string digits = std::to_string(serial);
  writeRegistryString(RegistryRoot::CurrentUser, RegistryKeys::mainKey, valueName(channelName),
                      std::wstring(digits.begin(), digits.end()));
}
