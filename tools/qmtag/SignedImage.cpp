/*
 * Finds, writes, stamps and removes the download tag in a signed image. Each public function
 * starts with scanImage, which reads the certificate table and tries to split the signature's
 * certificate set. scanImage also notes which certificates carry the tag extension, measures an
 * appended tag at the tail's start and rejects any other non-zero tail byte. findTag and withTag
 * then demand at most one tag. withTag keeps the form it finds, building a new signature with a
 * fresh tag certificate or a new tail, and withCertificateEntry rewrites the entry. withoutTag
 * drops every tag, and withStampedTag overwrites in place the room that findTag reports.
 */
#include "qmtag/SignedImage.h"

#include <algorithm>
#include <vector>

#include "qmtag/CertificateSet.h"
#include "qmtag/CertificateTable.h"
#include "qmtag/TagCertificate.h"
#include "qmtag/TagError.h"

namespace qmtag {

namespace {

// What an image's certificate table holds of tags.
struct TagScan {
  CertificateTable table;
  // Spans of each certificate within table.signature; this stays empty when the set cannot be
  // read.
  std::vector<CertificateSpan> certificates;
  // Why the certificate set cannot be read; empty when it can.
  std::string setProblem;
  // Indexes into `certificates` of those that carry the tag extension, and their tag fields.
  std::vector<std::size_t> tagCertificates;
  // Parallel to tagCertificates: entry k belongs to certificate tagCertificates[k].
  std::vector<TagField> tagFields;
  // Bytes of the appended tag at the start of the table's tail; 0 when there is none.
  std::size_t appendedSize = 0;
};

// The bytes of a tag (marker, length, text) at the start of `tail`; 0 when it holds none.
std::size_t appendedTagSize(const std::string& tail) {
  // The marker and the two bytes of N must be present; a tag with N = 5 then takes the marker's
  // size + 2 + 5 bytes.
  if (tail.size() < kTagMarker.size() + 2 || tail.compare(0, kTagMarker.size(), kTagMarker) != 0) {
    return 0;
  }
  const std::size_t size = kTagMarker.size() + 2 + statedLength(tail, kTagMarker.size());
  // A stated length that runs past the tail means no appended tag, so scanImage then requires the
  // whole tail to be zero.
  return size <= tail.size() ? size : 0;
}

void findTagCertificates(TagScan& scan) {
  // Each certificate is searched in place within the signature's bytes, limited to its own span.
  const auto* signature = reinterpret_cast<const std::uint8_t*>(scan.table.signature.data());
  for (std::size_t index = 0; index < scan.certificates.size(); ++index) {
    const CertificateSpan& span = scan.certificates[index];
    TagField field;
    if (findTagField(signature + span.offset, span.size, field)) {
      scan.tagCertificates.push_back(index);
      scan.tagFields.push_back(field);
    }
  }
}

TagScan scanImage(const std::string& image) {
  TagScan scan;
  scan.table = readCertificateTable(image);
  try {
    scan.certificates = readCertificates(scan.table.signature);
  } catch (const TagError& error) {
    // Only the certificate form needs the set; an appended tag does not.
    scan.setProblem = error.what();
  }
  // With no certificates read this finds nothing, so an unreadable set leaves only an appended tag
  // detectable.
  findTagCertificates(scan);
  const std::string& tail = scan.table.tail;
  scan.appendedSize = appendedTagSize(tail);
  // Everything after the appended tag, or the whole tail when there is none, must be zero padding.
  if (std::any_of(tail.begin() + static_cast<std::ptrdiff_t>(scan.appendedSize), tail.end(),
                  [](char c) { return c != 0; })) {
    throw TagError("unknown data follows the signature inside its certificate entry");
  }
  return scan;
}

void requireAtMostOneTag(const TagScan& scan) {
  // Certificate tags and an appended tag count together; two tag certificates alone already fail.
  if (scan.tagCertificates.size() + (scan.appendedSize > 0 ? 1 : 0) > 1) {
    throw TagError("the file carries more than one download tag: remove them first");
  }
}

// The signature of `scan` with its certificate set holding the certificates that carry no tag,
// then `added`.
std::string signatureWith(const TagScan& scan, const std::string& added) {
  // The set's problem surfaces only here, where a certificate tag is being written or removed.
  if (!scan.setProblem.empty()) {
    throw TagError(scan.setProblem);
  }
  std::string certificates;
  // Keeps the untagged certificates in their order and drops every tag certificate, so a replaced
  // tag is never kept twice.
  for (std::size_t index = 0; index < scan.certificates.size(); ++index) {
    if (std::find(scan.tagCertificates.begin(), scan.tagCertificates.end(), index) ==
        scan.tagCertificates.end()) {
      certificates += scan.table.signature.substr(scan.certificates[index].offset,
                                                  scan.certificates[index].size);
    }
  }
  return withCertificates(scan.table.signature, certificates + added);
}

std::string withCertificateTag(const std::string& image, const TagScan& scan,
                               const std::string& text) {
  const std::string signature = signatureWith(scan, makeTagCertificate(text));
  // The installer's reader wants the DER SEQUENCE's length in two bytes.
  if (signature.size() > 4 + 0xFFFF) {
    throw TagError("the signature would grow past 65539 bytes, more than the installer reads");
  }
  // The empty tail drops any old tail; withCertificateEntry pads again to a multiple of 8.
  return withCertificateEntry(image, scan.table, signature, std::string());
}

std::string withAppendedTag(const std::string& image, const TagScan& scan,
                            const std::string& text) {
  // The certificate form leaves this check to makeTagCertificate, but the appended form has no
  // room to bound the text.
  if (text.empty() || text.size() > kMaxTagTextSize) {
    throw TagError("the tag text has " + std::to_string(text.size()) +
                   " bytes; it must have 1 to " + std::to_string(kMaxTagTextSize));
  }
  // The signature bytes stay unchanged; the tail is replaced, which also replaces an older
  // appended tag.
  return withCertificateEntry(image, scan.table, scan.table.signature, tagBytes(text));
}

TagPlace certificatePlace(const std::string& image, const TagScan& scan) {
  // requireAtMostOneTag has run, so the front is the only tag certificate.
  const TagField& field = scan.tagFields.front();
  // 0 means readTagExtension found the OID but no well-formed value; a well-formed room always
  // holds at least N's two bytes.
  if (field.roomSize < 2) {
    throw TagError("the tag's certificate holds no well-formed room");
  }
  TagPlace place;
  place.form = TagForm::Certificate;
  // Adds the table start, the 8-byte entry header, the certificate's offset in the signature, the
  // marker's offset in the certificate and the marker's size. With a table at 4096, the
  // certificate at 768 and the marker at 336, the room starts at 5208 plus the marker's size.
  place.roomOffset = scan.table.offset + 8 +
                     scan.certificates[scan.tagCertificates.front()].offset + field.marker +
                     kTagMarker.size();
  place.roomSize = field.roomSize;
  // The room's first two bytes state N.
  place.textSize = statedLength(image, place.roomOffset);
  if (place.textSize + 2 > place.roomSize) {
    throw TagError("the tag states a length of " + std::to_string(place.textSize) +
                   " bytes, more than its room holds");
  }
  return place;
}

} // namespace

std::optional<TagPlace> findTag(const std::string& image) {
  const TagScan scan = scanImage(image);
  requireAtMostOneTag(scan);
  if (!scan.tagCertificates.empty()) {
    return certificatePlace(image, scan);
  }
  if (scan.appendedSize == 0) {
    return std::nullopt;
  }
  TagPlace place;
  place.form = TagForm::Appended;
  // Past the DER data, the marker precedes the room; here the room is exactly N's two bytes and
  // the text.
  place.roomOffset = scan.table.offset + 8 + scan.table.signature.size() + kTagMarker.size();
  place.roomSize = scan.appendedSize - kTagMarker.size();
  place.textSize = place.roomSize - 2;
  return place;
}

std::string withTag(const std::string& image, const std::string& text, bool appended) {
  const TagScan scan = scanImage(image);
  requireAtMostOneTag(scan);
  if (!scan.tagCertificates.empty()) {
    // An existing certificate tag keeps its form; asking for the appended form fails instead of
    // converting.
    if (appended) {
      throw TagError("the file keeps its tag in a certificate: remove it before choosing the "
                     "appended form");
    }
    return withCertificateTag(image, scan, text);
  }
  // An existing appended tag keeps its form even when `appended` is false.
  if (scan.appendedSize > 0 || appended) {
    return withAppendedTag(image, scan, text);
  }
  // An untagged image gets the default form, the certificate form.
  return withCertificateTag(image, scan, text);
}

std::string withoutTag(const std::string& image) {
  const TagScan scan = scanImage(image);
  // Without requireAtMostOneTag, several tags are all removed. With no tag certificates, the
  // signature stays byte for byte and the set is never needed; the empty tail drops an appended
  // tag.
  const std::string signature =
      scan.tagCertificates.empty() ? scan.table.signature : signatureWith(scan, std::string());
  return withCertificateEntry(image, scan.table, signature, std::string());
}

std::string withStampedTag(const std::string& image, const std::string& text) {
  const std::optional<TagPlace> place = findTag(image);
  // Only the certificate form has a room of fixed size to write into; an appended tag, or no tag,
  // is refused.
  if (!place || place->form != TagForm::Certificate) {
    throw TagError("the file carries no download tag in a certificate to stamp: tag it with set");
  }
  std::string out = image;
  // Replacing roomSize bytes with the room built for that same size keeps the file's length and
  // every other offset.
  out.replace(place->roomOffset, place->roomSize, roomBytes(text, place->roomSize));
  return out;
}

} // namespace qmtag
