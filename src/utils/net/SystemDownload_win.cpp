#include "utils/net/SystemDownload.h"

#include <windows.h>
#include <urlmon.h>
#include <wininet.h>

#include <memory>
#include <type_traits>

#include "utils/Files.h"
#include "utils/SystemLibrary_win.h"
#include "utils/net/DownloadStatus_win.h"

namespace {

// urlmon and wininet are no KnownDLLs: their functions are taken from System32 only.
using DeleteUrlCacheEntryWFunction = BOOL(WINAPI*)(LPCWSTR);
using UrlDownloadToFileWFunction = HRESULT(WINAPI*)(LPUNKNOWN, LPCWSTR, LPCWSTR, DWORD,
                                                    LPBINDSTATUSCALLBACK);
// The SDK's own types, calling convention included (a pointer without WINAPI would corrupt the
// stack on 32-bit x86).
static_assert(std::is_same_v<DeleteUrlCacheEntryWFunction, decltype(&::DeleteUrlCacheEntryW)>);
static_assert(std::is_same_v<UrlDownloadToFileWFunction, decltype(&::URLDownloadToFileW)>);

} // namespace

std::int32_t systemAttempt(const std::wstring& url, const std::wstring& targetPath,
                           ProgressCallback progress, std::uint64_t maxBytes) {
  static const auto deleteUrlCacheEntry =
      systemFunctionAs<DeleteUrlCacheEntryWFunction>(L"wininet.dll", "DeleteUrlCacheEntryW");
  static const auto urlDownloadToFile =
      systemFunctionAs<UrlDownloadToFileWFunction>(L"urlmon.dll", "URLDownloadToFileW");
  if (urlDownloadToFile == nullptr) {
    return kDownloadFailure;
  }
  // Fetched anew from the server, not from WinINet's cache.
  if (deleteUrlCacheEntry != nullptr) {
    deleteUrlCacheEntry(url.c_str());
  }
  const auto status = std::make_unique<DownloadStatus>(std::move(progress), maxBytes);
  HRESULT result = urlDownloadToFile(nullptr, url.c_str(), targetPath.c_str(), 0,
                                     static_cast<IBindStatusCallback*>(status.get()));
  if (status->tooLong()) {
    // Whatever the downloader wrote before the end is no download.
    deleteFile(targetPath);
    return kDownloadTooLong;
  }
  if (result == S_OK && status->httpStatus() >= 400) {
    // The downloader saved an error answer (a proxy's "access denied" page, say) as the file:
    // it must not stand as the download.
    deleteFile(targetPath);
    const std::uint32_t http = status->httpStatus();
    return http == 407 || http == 401 ? kSignInRequired : kObjectNotFound;
  }
  if (result == S_OK && !status->completed()) {
    result = kDownloadFailure;
  }
  if (result != S_OK) {
    // The downloader may make the file before it fails (an unreachable proxy leaves it empty):
    // nothing of a failed download stands as the file.
    deleteFile(targetPath);
  }
  return static_cast<std::int32_t>(result);
}
