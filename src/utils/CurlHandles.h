// Owners for libcurl's handles (see UniqueHandle.h).
#pragma once

#include <curl/curl.h>

#include "utils/UniqueHandle.h"

namespace handles_detail {
inline void cleanupEasy(CURL* handle) noexcept { curl_easy_cleanup(handle); }
inline void freeList(curl_slist* list) noexcept { curl_slist_free_all(list); }
inline void cleanupUrl(CURLU* url) noexcept { curl_url_cleanup(url); }
inline void freeText(char* text) noexcept { curl_free(text); }
} // namespace handles_detail

using UniqueCurl = UniqueHandle<CURL*, handles_detail::cleanupEasy, 0>;
using UniqueCurlList = UniqueHandle<curl_slist*, handles_detail::freeList, 0>;
// A parsed URL (curl_url) and a text that libcurl allocated (curl_url_get).
using UniqueCurlUrl = UniqueHandle<CURLU*, handles_detail::cleanupUrl, 0>;
using UniqueCurlText = UniqueHandle<char*, handles_detail::freeText, 0>;
