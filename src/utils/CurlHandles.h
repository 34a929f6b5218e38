// Owners for libcurl's handles and the C runtime's files (see UniqueHandle.h).
#pragma once

#include <cstdio>

#include <curl/curl.h>

#include "utils/UniqueHandle.h"

namespace handles_detail {
inline void cleanupEasy(CURL* handle) noexcept { curl_easy_cleanup(handle); }
inline void freeList(curl_slist* list) noexcept { curl_slist_free_all(list); }
inline void closeFile(std::FILE* file) noexcept { std::fclose(file); }
inline void cleanupUrl(CURLU* url) noexcept { curl_url_cleanup(url); }
inline void freeText(char* text) noexcept { curl_free(text); }
} // namespace handles_detail

using UniqueCurl = UniqueHandle<CURL*, handles_detail::cleanupEasy, 0>;
using UniqueCurlList = UniqueHandle<curl_slist*, handles_detail::freeList, 0>;
using UniqueFile = UniqueHandle<std::FILE*, handles_detail::closeFile, 0>;
// A parsed URL (curl_url) and a text that libcurl allocated (curl_url_get).
using UniqueCurlUrl = UniqueHandle<CURLU*, handles_detail::cleanupUrl, 0>;
using UniqueCurlText = UniqueHandle<char*, handles_detail::freeText, 0>;

// Closes the stream that `file` owns (leaving it empty) and tells whether everything written
// reached the file: false when the bytes still in the stream's buffer could not be written (a
// full disk, say) or the close failed. True when `file` owns nothing.
inline bool closeWrittenFile(UniqueFile& file) noexcept {
  std::FILE* const stream = file.release();
  return stream == nullptr || std::fclose(stream) == 0;
}
