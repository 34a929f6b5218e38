#include "qmtag/TagFormat.h"

#include <gtest/gtest.h>

#include "qmtag/TagError.h"

namespace {

TEST(QmtagTagFormat, ARoomHoldsTheLengthTheTextAndZerosToItsEnd) {
  EXPECT_EQ(qmtag::tagBytes("abc"), std::string("Gact2.0Omaha\0\3abc", 17));
  EXPECT_EQ(qmtag::roomBytes("abc", 8), std::string("\0\3abc\0\0\0", 8));
  // The length is big-endian: 256 bytes are 0x01 0x00.
  const std::string room = qmtag::roomBytes(std::string(256, 'x'), qmtag::kTagRoomSize);
  EXPECT_EQ(room.size(), qmtag::kTagRoomSize);
  EXPECT_EQ(room.substr(0, 2), std::string("\1\0", 2));
  EXPECT_EQ(qmtag::statedLength(room, 0), 256u);
  // The fixed room holds the longest text the installer reads, and not a byte more.
  EXPECT_EQ(qmtag::kTagRoomSize, 2 + qmtag::kMaxTagTextSize);
  const std::string full =
      qmtag::roomBytes(std::string(qmtag::kMaxTagTextSize, 'y'), qmtag::kTagRoomSize);
  EXPECT_EQ(qmtag::statedLength(full, 0), qmtag::kMaxTagTextSize);
}

TEST(QmtagTagFormat, RefusesATextTheRoomCannotHold) {
  EXPECT_THROW(qmtag::roomBytes("", 8), qmtag::TagError);
  EXPECT_THROW(qmtag::roomBytes("abcdefg", 8), qmtag::TagError);
  EXPECT_THROW(qmtag::roomBytes("a", 1), qmtag::TagError);
  EXPECT_NO_THROW(qmtag::roomBytes("abcdef", 8));
  // A larger room still holds no more than the installer reads.
  EXPECT_THROW(qmtag::roomBytes(std::string(qmtag::kMaxTagTextSize + 1, 'y'), 20000),
               qmtag::TagError);
}

} // namespace
