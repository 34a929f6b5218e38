// Setting a libcurl transfer's options in a fixed order, where the first option the library
// refuses ends the sequence.
#pragma once

#include <curl/curl.h>

// Sets options on one easy handle (not owned; it must outlive this object):
//
//   CurlOptions options(curl);
//   options.set(CURLOPT_URL, url.c_str()).set(CURLOPT_NOPROXY, "*");
//   if (options.code() != CURLE_OK) ...
//
// Once an option has been refused, later set calls do nothing, and code() keeps that refusal.
class CurlOptions {
public:
  explicit CurlOptions(CURL* curl) : curl_(curl) {}

  // Sets `option` to `value` (of the type libcurl documents for it) unless an earlier one failed.
  template <typename Value> CurlOptions& set(CURLoption option, Value value) {
    if (code_ == CURLE_OK) {
      code_ = curl_easy_setopt(curl_, option, value);
    }
    return *this;
  }

  // CURLE_OK while every option was taken; otherwise the code of the first refusal.
  CURLcode code() const { return code_; }

private:
  CURL* curl_;
  CURLcode code_ = CURLE_OK;
};
