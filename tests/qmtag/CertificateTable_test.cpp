/*
 * Tests qmtag::readCertificateTable and qmtag::withCertificateEntry on a real signed program from
 * the fixtures. Reading finds the table at the end of the file and splits its entry into the DER
 * signature and zero padding. Writing the same signature back must reproduce the file. A longer
 * signature then checks that the entry length, the directory size field and the PE checksum are
 * updated and that the bytes before the checksum field are unchanged.
 */
#include "qmtag/CertificateTable.h"

#include <gtest/gtest.h>

#include <string>

#include "omaha/PeFixture.h"
#include "qmtag/PeChecksum.h"
#include "signature/SignatureFixtures.h"

namespace {

TEST(QmtagCertificateTable, ReadsTheSignatureOfASignedProgramAndWritesANewEntry) {
  const std::string image = signatureFixture("pe.signed");
  ASSERT_FALSE(image.empty());
  const qmtag::CertificateTable table = qmtag::readCertificateTable(image);
  EXPECT_EQ(table.offset, pe_fixture::getLe32(image, pe_fixture::kTableOffsetField));
  // The table is the last thing in the fixture file.
  EXPECT_EQ(table.offset + table.size, image.size());
  EXPECT_TRUE(table.lengthCountsPadding);
  // The DER data is as long as its own header says; padding alone follows it.
  const std::size_t derLength = 4 + (static_cast<unsigned char>(table.signature[2]) << 8 |
                                     static_cast<unsigned char>(table.signature[3]));
  EXPECT_EQ(table.signature.size(), derLength);
  EXPECT_EQ(table.tail, std::string(table.tail.size(), '\0'));
  EXPECT_EQ(qmtag::withCertificateEntry(image, table, table.signature, ""), image);

  // A longer signature: the table grows to a multiple of 8, its fields and the checksum follow.
  const std::string longer = table.signature + "abc";
  const std::string out = qmtag::withCertificateEntry(image, table, longer, "");
  // 8 header bytes plus the signature, rounded up to a multiple of 8.
  const std::size_t size = (8 + longer.size() + 7) / 8 * 8;
  EXPECT_EQ(out.size(), table.offset + size);
  EXPECT_EQ(out.substr(table.offset + 8, longer.size()), longer);
  EXPECT_EQ(pe_fixture::getLe32(out, table.offset), size);
  EXPECT_EQ(pe_fixture::getLe32(out, table.directorySizeField), size);
  EXPECT_EQ(pe_fixture::getLe32(out, table.checksumField),
            qmtag::peChecksum(out, table.checksumField));
  // The checksum field comes before every other field that gets rewritten, so everything ahead of
  // it must be untouched.
  EXPECT_EQ(out.substr(0, table.checksumField), image.substr(0, table.checksumField));
}

} // namespace
