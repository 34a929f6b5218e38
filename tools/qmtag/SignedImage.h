// Writing, replacing, stamping and removing the download tag of a signed 32-bit Windows executable
// (its bytes in memory), in either of its two forms.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "qmtag/TagFormat.h"

namespace qmtag {

enum class TagForm {
  // In a certificate of its own added to the signature's certificate set (TagCertificate.h), in
  // a room of fixed size; the certificate table holds nothing after the signature's DER data but
  // zero padding, which strict checks of the table demand. The default.
  Certificate,
  // Right after the signature's DER data, inside the table's entry, then zero padding.
  Appended,
};

// Where an image's tag lies.
struct TagPlace {
  TagForm form = TagForm::Certificate;
  // The room: N's two bytes, the text and, in the certificate form, zero bytes up to its end
  // (the appended form has no spare room). File offset and size in bytes.
  std::size_t roomOffset = 0;
  std::size_t roomSize = 0;
  // N, the text's size in bytes.
  std::size_t textSize = 0;
};

// The place of the tag of `image`; none when it carries no tag. Throws TagError for an image that
// is no signed PE32 executable (CertificateTable.h), that has data other than a tag and zero
// padding after the signature, that carries more than one tag, or whose tag's certificate has a
// malformed room or one shorter than the length the room states.
std::optional<TagPlace> findTag(const std::string& image);

// `image` with its tag set to `text` (1 to kMaxTagTextSize bytes). A tagged image keeps its tag's
// form and loses the old tag; an untagged one gets the certificate form, or the appended form when
// `appended`. The entry's length, the certificate directory's size and a non-zero PE checksum are
// updated; none of these, nor the table, is covered by the Authenticode digest, so the signature
// stays valid. Throws TagError as findTag, for a text that is empty or too long, for `appended`
// on an image tagged in a certificate, and, for the certificate form, when the signature is no
// PKCS#7 SignedData with a certificate set or would grow past what the installer reads (its DER
// length must take two bytes).
std::string withTag(const std::string& image, const std::string& text, bool appended = false);

// `image` without any download tag (of either form, however many): the entry holds the
// signature's DER data, without tag certificates, and zero padding to a multiple of 8 bytes. An
// image without a tag comes back unchanged. Throws TagError as findTag, except for several tags.
std::string withoutTag(const std::string& image);

// `image`, tagged in the certificate form, with `text` stamped into its tag's room: N, the text
// and zero bytes to the room's end. No byte outside the room changes, so neither the signature's
// encoding nor the PE checksum (which then no longer matches the file; nothing checks it for a
// program, and the digest leaves it out). Throws TagError as findTag, for an image without a tag
// in a certificate, and for a text that is empty or does not fit the room (nor kMaxTagTextSize).
std::string withStampedTag(const std::string& image, const std::string& text);

} // namespace qmtag
