// One download by the platform's own downloader, the fallback when libcurl gives up.
#pragma once

#include <cstdint>
#include <string>

#include "utils/net/DownloadTypes.h"

// HRESULTs of the system downloader that the engine tells apart.
constexpr std::int32_t kResourceNotFound =
    static_cast<std::int32_t>(0x800C0005); // INET_E_RESOURCE_NOT_FOUND
constexpr std::int32_t kObjectNotFound =
    static_cast<std::int32_t>(0x800C0006); // INET_E_OBJECT_NOT_FOUND
constexpr std::int32_t kDownloadFailure =
    static_cast<std::int32_t>(0x800C0008); // INET_E_DOWNLOAD_FAILURE
constexpr std::int32_t kSignInRequired =
    static_cast<std::int32_t>(0x800C0009); // INET_E_AUTHENTICATION_REQUIRED
// The download was ended at its limit of bytes (E_ABORT): another try would bring the same.
constexpr std::int32_t kDownloadTooLong = static_cast<std::int32_t>(0x80004004);

// Fetches `url` into the file `targetPath` with the system downloader and returns its result: 0
// when the file was written completely with a 2xx status, otherwise the downloader's error,
// kSignInRequired (a proxy answered 407, a server 401), kObjectNotFound (another answer from 400
// on) or kDownloadFailure (a success that did not report every expected byte); the file of any
// failed download is deleted. The system downloader goes through the user's proxy settings.
// `progress` receives the downloader's progress reports, unthrottled. A download that passes
// `maxBytes` bytes (0: no limit), or announces more, is ended, its file deleted, and gives
// kDownloadTooLong. Never throws.
std::int32_t systemAttempt(const std::wstring& url, const std::wstring& targetPath,
                           ProgressCallback progress, std::uint64_t maxBytes = 0);
