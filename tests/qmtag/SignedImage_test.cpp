#include "qmtag/SignedImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omaha/PeFixture.h"
#include "qmtag/CertificateSet.h"
#include "qmtag/CertificateTable.h"
#include "qmtag/PeChecksum.h"
#include "qmtag/TagError.h"
#include "signature/SignatureFixtures.h"

using namespace pe_fixture;
using qmtag::TagError;
using qmtag::TagForm;
using qmtag::TagPlace;
using qmtag::withoutTag;
using qmtag::withStampedTag;
using qmtag::withTag;

namespace {

const std::string kMarker = "Gact2.0Omaha";

std::size_t count(const std::string& haystack, const std::string& needle) {
  std::size_t found = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++found;
  }
  return found;
}

// The osslsigncode-signed fixture program: a real Authenticode signature with a certificate set.
std::string signedProgram() { return signatureFixture("pe.signed"); }

std::size_t certificateCount(const std::string& image) {
  return qmtag::readCertificates(qmtag::readCertificateTable(image).signature).size();
}

TagPlace placeOf(const std::string& image) {
  const std::optional<TagPlace> place = qmtag::findTag(image);
  EXPECT_TRUE(place.has_value());
  return place.value_or(TagPlace());
}

TEST(SignedImage, WritesTheTagAfterTheDerDataAndKeepsTheTableAligned) {
  const std::string original = signedImage(unsignedImage());
  const std::string out = withTag(original, "abcde", true);
  // Everything before the table is unchanged but the directory's size.
  EXPECT_EQ(out.substr(0, kTableSizeField), original.substr(0, kTableSizeField));
  EXPECT_EQ(out.substr(kTableSizeField + 4, kTableOffset - kTableSizeField - 4),
            original.substr(kTableSizeField + 4, kTableOffset - kTableSizeField - 4));
  EXPECT_EQ(out.substr(kTableOffset + 8 + kDerSize, 19), pe_fixture::tagBytes("abcde"));
  const std::uint32_t tableSize = getLe32(out, kTableSizeField);
  EXPECT_EQ(tableSize % 8, 0u);
  EXPECT_EQ(kTableOffset + tableSize, out.size());
  EXPECT_EQ(getLe32(out, kTableOffset), tableSize);
  EXPECT_GE(tableSize, 8 + kDerSize + 19);
  EXPECT_LT(tableSize, 8 + kDerSize + 19 + 8);
  const TagPlace place = placeOf(out);
  EXPECT_EQ(place.form, TagForm::Appended);
  EXPECT_EQ(place.roomOffset, kTableOffset + 8 + kDerSize + 12);
  EXPECT_EQ(place.textSize, 5u);
}

TEST(SignedImage, ASecondTagReplacesTheFirstAndRemovalRestoresTheSignedFile) {
  const std::string original = signedImage(unsignedImage());
  const std::string once = withTag(original, std::string(40, 'a'), true);
  // A file tagged after its signature keeps that form without being asked.
  const std::string twice = withTag(once, "bb");
  EXPECT_EQ(twice, withTag(original, "bb", true));
  EXPECT_EQ(count(twice, kMarker), 1u);
  EXPECT_EQ(twice.find(std::string(40, 'a')), std::string::npos);
  EXPECT_EQ(withoutTag(twice), original);
  EXPECT_EQ(withoutTag(original), original);
  EXPECT_FALSE(qmtag::findTag(original).has_value());
}

TEST(SignedImage, AnEntryLengthWithoutPaddingKeepsThatForm) {
  // Signers other than osslsigncode leave the padding out of the entry's own length.
  std::string original = signedImage(unsignedImage());
  putLe32(original, kTableOffset, 8 + kDerSize);
  const std::string out = withTag(original, "abc", true);
  EXPECT_EQ(getLe32(out, kTableOffset), 8 + kDerSize + 17);
  EXPECT_EQ(getLe32(out, kTableSizeField) % 8, 0u);
  EXPECT_EQ(withoutTag(out), original);
}

TEST(SignedImage, UpdatesAChecksumThatIsSet) {
  std::string original = signedImage(unsignedImage());
  const std::string unchecked = withTag(original, "abc", true);
  EXPECT_EQ(getLe32(unchecked, kChecksumField), 0u);
  putLe32(original, kChecksumField, 1);
  const std::string out = withTag(original, "abc", true);
  EXPECT_EQ(getLe32(out, kChecksumField), qmtag::peChecksum(out, kChecksumField));
  EXPECT_NE(getLe32(out, kChecksumField), qmtag::peChecksum(original, kChecksumField));
}

TEST(PeChecksum, SumsWordsWithCarriesLeavesTheFieldOutAndAddsTheSize) {
  // Words 0xFFFF and 0x0002 fold to 0x0002; the field (bytes 4 to 7) does not count; an odd last
  // byte is a word of its own; then the size, 9.
  const std::string image("\xFF\xFF\x02\x00\x12\x34\x56\x78\x05", 9);
  EXPECT_EQ(qmtag::peChecksum(image, 4), 0x0002u + 0x0005u + 9u);
}

TEST(SignedImage, ByDefaultTheTagGoesIntoAnAddedCertificateAndOnlyPaddingFollowsTheSignature) {
  const std::string original = signedProgram();
  ASSERT_FALSE(original.empty());
  const std::string out = withTag(original, "abcde");
  const qmtag::CertificateTable table = qmtag::readCertificateTable(out);
  // Nothing but fewer than 8 zero bytes after the DER data, and the lengths agree.
  EXPECT_EQ(table.tail, std::string(table.tail.size(), '\0'));
  EXPECT_LT(table.tail.size(), 8u);
  EXPECT_EQ(getLe32(out, table.offset), table.size);
  EXPECT_EQ(table.offset + table.size, out.size());
  EXPECT_EQ(certificateCount(out), certificateCount(original) + 1);
  // The bytes before the table are the original's but for the directory's size and checksum.
  const std::size_t checksum = table.checksumField;
  EXPECT_EQ(out.substr(0, checksum), original.substr(0, checksum));
  EXPECT_EQ(getLe32(out, checksum), qmtag::peChecksum(out, checksum));
  // The room: N, the text, zeros to its fixed end; the marker right before it.
  const TagPlace place = placeOf(out);
  EXPECT_EQ(place.form, TagForm::Certificate);
  EXPECT_EQ(place.roomSize, qmtag::kTagRoomSize);
  EXPECT_EQ(out.substr(place.roomOffset - 12, 12), kMarker);
  EXPECT_EQ(out.substr(place.roomOffset, 7), std::string("\0\5abcde", 7));
  EXPECT_EQ(out.substr(place.roomOffset + 7, place.roomSize - 7),
            std::string(place.roomSize - 7, '\0'));
  EXPECT_EQ(count(out, kMarker), 1u);
  // Removal gives back the signed file byte for byte.
  EXPECT_EQ(withoutTag(out), original);
}

TEST(SignedImage, ATaggedFileKeepsItsFormAndNeverCarriesTwoTags) {
  const std::string original = signedProgram();
  const std::string inCertificate = withTag(original, std::string(40, 'a'));
  const std::string replaced = withTag(inCertificate, "bb");
  EXPECT_EQ(placeOf(replaced).form, TagForm::Certificate);
  EXPECT_EQ(placeOf(replaced).textSize, 2u);
  EXPECT_EQ(count(replaced, kMarker), 1u);
  EXPECT_EQ(replaced.find(std::string(40, 'a')), std::string::npos);
  EXPECT_EQ(certificateCount(replaced), certificateCount(original) + 1);
  EXPECT_EQ(withoutTag(replaced), original);
  // Asking for the appended form of a file tagged in a certificate is refused, not doubled.
  EXPECT_THROW(withTag(inCertificate, "bb", true), TagError);

  const std::string appended = withTag(original, "cc", true);
  EXPECT_EQ(placeOf(withTag(appended, "dd")).form, TagForm::Appended);
  EXPECT_EQ(certificateCount(withTag(appended, "dd")), certificateCount(original));

  // A file that somehow carries both: refused by set and get, cleaned by remove.
  const qmtag::CertificateTable table = qmtag::readCertificateTable(inCertificate);
  const std::string both = qmtag::withCertificateEntry(inCertificate, table, table.signature,
                                                       pe_fixture::tagBytes("second"));
  EXPECT_THROW(withTag(both, "ee"), TagError);
  EXPECT_THROW(qmtag::findTag(both), TagError);
  EXPECT_EQ(withoutTag(both), original);
}

TEST(SignedImage, AStampChangesNothingButTheRoom) {
  const std::string tagged = withTag(signedProgram(), std::string(300, 'a'));
  const TagPlace place = placeOf(tagged);
  const std::string longest(qmtag::kMaxTagTextSize, 'z');
  for (const std::string& text : {std::string("xyz"), longest}) {
    SCOPED_TRACE(text.size());
    const std::string stamped = withStampedTag(tagged, text);
    ASSERT_EQ(stamped.size(), tagged.size());
    EXPECT_EQ(stamped.substr(0, place.roomOffset), tagged.substr(0, place.roomOffset));
    const std::size_t end = place.roomOffset + place.roomSize;
    EXPECT_EQ(stamped.substr(end), tagged.substr(end));
    EXPECT_EQ(placeOf(stamped).textSize, text.size());
    EXPECT_EQ(stamped.substr(place.roomOffset + 2, text.size()), text);
    EXPECT_EQ(stamped.substr(place.roomOffset + 2 + text.size(), place.roomSize - 2 - text.size()),
              std::string(place.roomSize - 2 - text.size(), '\0'));
  }
  EXPECT_THROW(withStampedTag(tagged, longest + "z"), TagError);
  EXPECT_THROW(withStampedTag(tagged, ""), TagError);
  EXPECT_THROW(withStampedTag(signedProgram(), "abc"), TagError);
  EXPECT_THROW(withStampedTag(withTag(signedProgram(), "abc", true), "abc"), TagError);
}

TEST(SignedImage, ARoomShorterThanItsStatedLengthIsRefused) {
  std::string tagged = withTag(signedProgram(), "abc");
  const TagPlace place = placeOf(tagged);
  const std::size_t tooLong = place.roomSize - 1;
  tagged[place.roomOffset] = static_cast<char>(tooLong >> 8);
  tagged[place.roomOffset + 1] = static_cast<char>(tooLong & 0xFF);
  EXPECT_THROW(qmtag::findTag(tagged), TagError);
  EXPECT_THROW(withStampedTag(tagged, "abc"), TagError);
  // Still removable, and replaceable in its form.
  EXPECT_EQ(withoutTag(tagged), signedProgram());
  EXPECT_EQ(placeOf(withTag(tagged, "abc")).textSize, 3u);
}

struct ImageRefusal {
  const char* name;
  std::string image;
  std::string text;
};

TEST(SignedImage, RefusesWhatItCannotTagSoundly) {
  const std::string good = signedImage(unsignedImage());
  std::string pe32Plus = signedImage(unsignedImage());
  putLe16(pe32Plus, kMagicField, 0x20B);
  std::string twoEntries = good + std::string(16, '\0');
  putLe32(twoEntries, kTableSizeField, getLe32(good, kTableSizeField) + 16);
  std::string unknownData = good;
  unknownData[kTableOffset + 8 + kDerSize] = 'x';
  std::string shortDer = good;
  shortDer[kTableOffset + 10] = 0x7F;
  const std::vector<ImageRefusal> cases = {
      {"unsigned", unsignedImage(), "ab"},
      {"x64", signedImage(unsignedImage(0x8664)), "ab"},
      {"PE32+", pe32Plus, "ab"},
      {"not an executable", std::string(2000, 'x'), "ab"},
      {"truncated", good.substr(0, 100), "ab"},
      {"table not at the end", good + std::string(8, '\0'), "ab"},
      {"two entries", twoEntries, "ab"},
      {"unknown data after the signature", unknownData, "ab"},
      {"DER data longer than its entry", shortDer, "ab"},
      {"empty tag text", good, ""},
      {"tag text over 8205 bytes", good, std::string(qmtag::kMaxTagTextSize + 1, 'a')},
  };
  for (const ImageRefusal& refusal : cases) {
    SCOPED_TRACE(refusal.name);
    EXPECT_THROW(withTag(refusal.image, refusal.text, true), TagError);
    EXPECT_THROW(withTag(refusal.image, refusal.text), TagError);
  }
  EXPECT_NO_THROW(withTag(good, std::string(qmtag::kMaxTagTextSize, 'a'), true));
  EXPECT_NO_THROW(withTag(signedProgram(), std::string(qmtag::kMaxTagTextSize, 'a')));
  // The certificate form needs a PKCS#7 SignedData with a certificate set.
  EXPECT_THROW(withTag(good, "ab"), TagError);
  EXPECT_THROW(withTag(signedProgram(), std::string(qmtag::kMaxTagTextSize + 1, 'a')), TagError);
}

} // namespace
