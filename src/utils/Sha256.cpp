#include "utils/Sha256.h"

#include <openssl/evp.h>

#include "utils/OpenSslHandles.h"

std::string sha256Hex(const std::uint8_t* data, std::size_t size) {
  const UniqueDigestContext context(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // In pieces of at most 1 GiB, so that no length is cut by a narrower type on the way.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    return std::string();
  }
  for (std::size_t done = 0; done < size; done += kPiece) {
    const std::size_t piece = size - done < kPiece ? size - done : kPiece;
    if (EVP_DigestUpdate(context.get(), data + done, piece) != 1) {
      return std::string();
    }
  }
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length != 32) {
    return std::string();
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 15];
  }
  return text;
}
