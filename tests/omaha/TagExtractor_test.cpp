/*
 * Tests omaha::TagExtractor on fixture images written into the test's own folder. tagOf drives the
 * two-call protocol: openImage, then readTag with a null buffer to learn the size including a
 * terminating zero, then readTag again into a buffer of that size. The table-driven test covers
 * where a tag is accepted (right after the DER data, in a certificate's room, in qmtag's output)
 * and the malformed headers, tables and lengths that must yield no tag. The remaining tests pin
 * down buffer-size handling, the open and closed states, and the release of the file.
 */
#include "omaha/TagExtractor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "omaha/PeFixture.h"
#include "qmtag/SignedImage.h"
#include "signature/SignatureFixtures.h"
#include "support/TestEnvironment.h"
#include "utils/Files.h"
#include "utils/Paths.h"
#include "utils/TextConversion.h"

using namespace pe_fixture;

namespace {

// Where afterDer begins inside a table made by signedImage.
constexpr std::uint32_t kAfterDer = 8 + kDerSize;

// A signed image whose tag is `text`, written right after the DER data.
std::string tagged(const std::string& text, std::uint16_t machine = 0x014C) {
  // Passing a machine other than the default lets the machine cases reuse the same layout and tag.
  return signedImage(unsignedImage(machine), tagBytes(text));
}

// `image` with the 32-bit field at `at` set to `value`.
std::string with32(std::string image, std::size_t at, std::uint32_t value) {
  putLe32(image, at, value);
  return image;
}

// Takes the image by value, so each case changes a copy and the shared images such as `abc` stay
// intact.
std::string withByte(std::string image, std::size_t at, char value) {
  image[at] = value;
  return image;
}

class TagExtractorTest : public IsolatedTest {
protected:
  // Writes `bytes` as a file of the test's folder and returns its path.
  std::wstring writeImage(const std::string& bytes, const std::string& name = "image.exe") {
    const std::wstring path = joinPath(wideFolder(), toUtf16(name));
    writeFile(toUtf8(path), bytes);
    return path;
  }

  // The tag text of the image `bytes` as the two-call protocol gives it; none when readTag fails.
  std::optional<std::string> tagOf(const std::string& bytes) {
    omaha::TagExtractor extractor;
    // Every case must open, even the two-byte file; a malformed image may only show up as readTag
    // failing.
    if (!extractor.openImage(writeImage(bytes))) {
      ADD_FAILURE() << "openImage failed";
      return std::nullopt;
    }
    std::int32_t count = 0;
    if (!extractor.readTag(nullptr, &count)) {
      return std::nullopt;
    }
    // Pre-filled with 'X', so a missing terminator fails the check on the last byte.
    std::vector<char> buffer(static_cast<std::size_t>(count), 'X');
    EXPECT_TRUE(extractor.readTag(buffer.data(), &count));
    EXPECT_EQ(buffer.back(), '\0');
    // count is N + 1, so dropping the last byte leaves the N tag characters.
    return std::string(buffer.data(), buffer.size() - 1);
  }
};

struct TagCase {
  const char* name;
  std::string image;
  std::optional<std::string> tag;
};

TEST_F(TagExtractorTest, ReadsTheTagOnlyFromAWellFormedCertificateTable) {
  const std::string signedOnly = signedImage(unsignedImage());
  const std::string abc = tagged("abc");
  const std::string hexJson = "7b2267223a22313233227d"; // {"g":"123"}
  std::string beforeTable = signedOnly;
  // 0x210 lies in the zero-filled body between the ret at 0x200 and the table at 0x400. The marker
  // is therefore outside the table, and its 17 bytes replace 17 zeros without changing the size.
  beforeTable.replace(0x210, 17, tagBytes("abc"));
  // A real signature (osslsigncode) tagged by qmtag in a certificate of its own.
  const std::string inCertificate = qmtag::withTag(signatureFixture("pe.signed"), hexJson);
  // Worked bounds: the marker starts at entry offset kAfterDer = 308. A table size of kAfterDer +
  // 6 ends halfway through the 12-byte marker, and kAfterDer + 16 keeps the length bytes but only
  // two of the three text bytes. A table size of 4096 - 0x400 + 8 makes the table end at 4104.
  // kTableOffset + 9 is the second DER byte, after the 8-byte entry header and the 0x30. The room
  // of 16 bytes stating 40 has only 14 left after its length bytes; a room of 5 holds exactly 2 +
  // 3.
  const std::vector<TagCase> cases = {
      {"unsigned", unsignedImage(), std::nullopt},
      {"signed without a tag", signedOnly, std::nullopt},
      {"signed and tagged with qmtag after the signature",
       qmtag::withTag(signedOnly, hexJson, true), hexJson},
      {"signed and tagged with qmtag in a certificate", inCertificate, hexJson},
      {"a certificate's room stamped anew", qmtag::withStampedTag(inCertificate, "abc"), "abc"},
      {"a room: the text, then zero bytes", roomImage(unsignedImage(), "abc", 64, 3), "abc"},
      {"a room, then a tag after the DER data: the first counts",
       roomImage(unsignedImage(), "abc", 64, 3, tagBytes("second")), "abc"},
      {"a room at the table's end shorter than its stated length",
       roomImage(unsignedImage(), "abc", 16, 40), std::nullopt},
      {"a room at the table's end of exactly its stated length",
       roomImage(unsignedImage(), "abc", 5, 3), "abc"},
      {"a tag right after the DER data", abc, "abc"},
      {"a marker outside the table only", beforeTable, std::nullopt},
      {"an x64 image", tagged("abc", 0x8664), std::nullopt},
      {"another machine, read as PE32", tagged("abc", 0x01C4), "abc"},
      {"a marker running past the table's end", with32(abc, kTableSizeField, kAfterDer + 6),
       std::nullopt},
      {"a text running past the table's end", with32(abc, kTableSizeField, kAfterDer + 14 + 2),
       std::nullopt},
      {"a text running past the mapped view", signedImage(unsignedImage(), tagBytes(0xFFFF, "abc")),
       std::nullopt},
      {"two markers: the first counts",
       signedImage(unsignedImage(), tagBytes("first") + tagBytes("second")), "first"},
      {"a first marker of length 0 ends the search",
       signedImage(unsignedImage(), tagBytes(0, "") + tagBytes("second")), std::nullopt},
      {"length bytes 0x01 0x00 mean 256", tagged(std::string(256, 'x')), std::string(256, 'x')},
      {"a tag of length 0", signedImage(unsignedImage(), tagBytes(0, "abc")), std::nullopt},
      {"a two-byte file", "MZ", std::nullopt},
      {"no MZ", withByte(abc, 0, 'X'), std::nullopt},
      {"no PE signature", withByte(abc, kPeOffset + 1, 'X'), std::nullopt},
      {"e_lfanew that wraps around", with32(abc, 60, 0xFFFFFFF0), std::nullopt},
      {"e_lfanew past the view", with32(abc, 60, 4000), std::nullopt},
      {"a table at offset 0", with32(abc, kTableOffsetField, 0), std::nullopt},
      {"a table offset that wraps around", with32(abc, kTableOffsetField, 0xFFFFFFF8),
       std::nullopt},
      {"a table size that wraps around", with32(abc, kTableSizeField, 0xFFFFFFF0), std::nullopt},
      {"a table size past the view", with32(abc, kTableSizeField, 4096 - kTableOffset + 8),
       std::nullopt},
      {"a table without a DER SEQUENCE", withByte(abc, kTableOffset + 9, char(0x81)), std::nullopt},
      {"truncated inside the headers", abc.substr(0, 0x100), std::nullopt},
      {"truncated inside the table", abc.substr(0, kTableOffset + 100), std::nullopt},
  };
  for (const TagCase& tagCase : cases) {
    // Labels any failed expectation with the case's name. Each case is written to a file and
    // opened anew by tagOf.
    SCOPED_TRACE(tagCase.name);
    EXPECT_EQ(tagOf(tagCase.image), tagCase.tag);
  }
}

TEST_F(TagExtractorTest, SizeQueryGivesNPlusOneAndTheCopyEndsInAZero) {
  omaha::TagExtractor extractor;
  ASSERT_TRUE(extractor.openImage(writeImage(tagged("abc"))));
  std::int32_t count = 0;
  ASSERT_TRUE(extractor.readTag(nullptr, &count));
  // The tag "abc" has N = 3, so the size query reports 4 to leave room for the terminating zero.
  EXPECT_EQ(count, 4);

  std::string buffer(8, 'X');
  count = 3;
  // One byte short: readTag fails and writes nothing, so all eight 'X' remain.
  EXPECT_FALSE(extractor.readTag(&buffer[0], &count));
  EXPECT_EQ(buffer, "XXXXXXXX");
  count = 4;
  // With exactly 4, the three characters and the zero are written and the bytes beyond stay
  // untouched.
  ASSERT_TRUE(extractor.readTag(&buffer[0], &count));
  EXPECT_EQ(buffer, std::string("abc\0XXXX", 8));
  EXPECT_EQ(count, 4);
  count = 8;
  // A larger count is accepted and, as the check shows, stays 8 instead of being reset to 4.
  EXPECT_TRUE(extractor.readTag(&buffer[0], &count));
  EXPECT_EQ(count, 8);

  // A null count fails whether or not a buffer is given.
  EXPECT_FALSE(extractor.readTag(nullptr, nullptr));
  EXPECT_FALSE(extractor.readTag(&buffer[0], nullptr));
}

TEST_F(TagExtractorTest, ReadsNothingWhileClosed) {
  const std::wstring path = writeImage(tagged("abc"));
  omaha::TagExtractor extractor;
  std::int32_t count = 0;
  // readTag fails before any image has been opened.
  EXPECT_FALSE(extractor.readTag(nullptr, &count));
  ASSERT_TRUE(extractor.openImage(path));
  ASSERT_TRUE(extractor.readTag(nullptr, &count));
  extractor.closeImage();
  EXPECT_FALSE(extractor.readTag(nullptr, &count));
  extractor.closeImage();

  // A failed open leaves the extractor closed, whatever was open before.
  ASSERT_TRUE(extractor.openImage(path));
  EXPECT_FALSE(extractor.openImage(joinPath(wideFolder(), L"missing.exe")));
  EXPECT_FALSE(extractor.readTag(nullptr, &count));
  // An empty file does not open, while the two-byte file in the table test does.
  EXPECT_FALSE(extractor.openImage(writeImage("", "empty.exe")));
  EXPECT_FALSE(extractor.readTag(nullptr, &count));
}

TEST_F(TagExtractorTest, OpeningAnotherImageReplacesTheFirst) {
  omaha::TagExtractor extractor;
  ASSERT_TRUE(extractor.openImage(writeImage(tagged("first"), "first.exe")));
  ASSERT_TRUE(extractor.openImage(writeImage(tagged("second!"), "second.exe")));
  std::int32_t count = 0;
  ASSERT_TRUE(extractor.readTag(nullptr, &count));
  // "second!" has 7 characters plus the zero; the first image would have given 6.
  EXPECT_EQ(count, 8);
}

TEST_F(TagExtractorTest, CloseAndDestructionReleaseTheFile) {
  const std::wstring first = writeImage(tagged("abc"), "first.exe");
  const std::wstring second = writeImage(tagged("abc"), "second.exe");
  omaha::TagExtractor extractor;
  ASSERT_TRUE(extractor.openImage(first));
  extractor.closeImage();
  // Windows refuses to delete a file that is still open or mapped.
  EXPECT_TRUE(deleteFile(first));
  {
    omaha::TagExtractor scoped;
    ASSERT_TRUE(scoped.openImage(second));
  }
  // `scoped` was destroyed at the end of its block, which must release the file for this delete to
  // succeed.
  EXPECT_TRUE(deleteFile(second));
}

} // namespace
