#include "ui/MessageTexts.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ui/MessageKeys.h"
#include "utils/TextConversion.h"

namespace {

using Texts = std::map<std::string, std::map<std::string, std::string>>;

Texts readAll(const std::string& unpacked, std::size_t& languages) {
  Texts texts;
  languages = forEachText(
      unpacked,
      [](const char* tag, const char* key, const char* text, void* context) {
        (*static_cast<Texts*>(context))[tag][key] = text;
      },
      &texts);
  return texts;
}

// The program carries every text of every language: 29 languages, each with a text for every
// MessageKey, unpacked from what the build packed.
TEST(MessageTexts, TheCarriedTextsUnpackToEveryKeyInEveryLanguage) {
  const std::string unpacked = unpackTexts(kPackedTexts, kPackedTextsBytes, kUnpackedTextsBytes);
  ASSERT_EQ(unpacked.size(), kUnpackedTextsBytes);
  EXPECT_LT(kPackedTextsBytes, kUnpackedTextsBytes / 2);
  std::size_t languages = 0;
  const Texts texts = readAll(unpacked, languages);
  EXPECT_EQ(languages, 29u);
  EXPECT_EQ(kPackedLanguageCount, 29u);
  ASSERT_EQ(texts.size(), 29u);
  for (const auto& [tag, byKey] : texts) {
    for (const wchar_t* key : MessageKeys::All) {
      const auto text = byKey.find(toUtf8(key));
      ASSERT_NE(text, byKey.end()) << tag << " lacks " << toUtf8(key);
      EXPECT_FALSE(text->second.empty()) << tag << " " << toUtf8(key);
    }
  }
  EXPECT_EQ(texts.at("en-gb").at("DownloadFailed"),
            "Download of the Quillmere Client failed.\nPlease try again later or restart your "
            "computer.");
}

// Packed data that runs short, reaches back before its start or unpacks to another length gives
// nothing, never bytes from outside the buffers; so does a stream whose last language is cut.
TEST(MessageTexts, MalformedPackedTextsGiveNothing) {
  const struct {
    const char* name;
    std::basic_string<unsigned char> packed;
    std::size_t unpacked;
    std::string expected;
  } cases[] = {
      {"literals and a copy", {2, 'a', 'b', 'c', 0x81, 3, 0}, 7, "abcabca"},
      {"an overlapping copy", {0, 'x', 0x82, 1, 0}, 6, "xxxxxx"},
      {"literals cut short", {5, 'a', 'b'}, 6, ""},
      {"a copy from nowhere", {0, 'a', 0x80, 2, 0}, 4, ""},
      {"a copy of distance 0", {0, 'a', 0x80, 0, 0}, 4, ""},
      {"a copy cut short", {0, 'a', 0x80, 1}, 4, ""},
      {"another length", {2, 'a', 'b', 'c'}, 4, ""},
      {"nothing", {}, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unpackTexts(c.packed.data(), c.packed.size(), c.unpacked), c.expected) << c.name;
  }
  std::size_t languages = 9;
  const Texts one = readAll(std::string("Key\0\0de-de\0\1Text\0\0", 18), languages);
  EXPECT_EQ(languages, 1u);
  EXPECT_EQ(one.at("de-de").at("Key"), "Text");
  const std::string cut[] = {std::string("Key\0\0de-de\0\1Text", 16),
                             std::string("Key\0\0de-de\0\2Text\0\0", 18), std::string()};
  for (const std::string& stream : cut) {
    readAll(stream, languages);
    EXPECT_EQ(languages, 0u);
  }
}

} // namespace
