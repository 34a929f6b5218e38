#include "utils/net/CurlOptions.h"

#include <gtest/gtest.h>

#include "utils/CurlHandles.h"

namespace {

TEST(CurlOptions, TheFirstRefusedOptionEndsTheSequence) {
  const UniqueCurl curl(curl_easy_init());
  ASSERT_TRUE(curl);
  int marker = 0;
  CurlOptions options(curl.get());
  EXPECT_EQ(options.set(CURLOPT_NOPROXY, "*").code(), CURLE_OK);
  // An SSL version libcurl does not know is refused; the option after it is not set.
  options.set(CURLOPT_SSLVERSION, 1000L).set(CURLOPT_PRIVATE, static_cast<void*>(&marker));
  EXPECT_EQ(options.code(), CURLE_BAD_FUNCTION_ARGUMENT);
  char* stored = nullptr;
  ASSERT_EQ(curl_easy_getinfo(curl.get(), CURLINFO_PRIVATE, &stored), CURLE_OK);
  EXPECT_EQ(stored, nullptr);
  // Every option is set while none is refused.
  CurlOptions fresh(curl.get());
  EXPECT_EQ(fresh.set(CURLOPT_PRIVATE, static_cast<void*>(&marker)).code(), CURLE_OK);
  ASSERT_EQ(curl_easy_getinfo(curl.get(), CURLINFO_PRIVATE, &stored), CURLE_OK);
  EXPECT_EQ(static_cast<void*>(stored), static_cast<void*>(&marker));
}

} // namespace
