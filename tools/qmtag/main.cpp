// qmtag: writes, stamps, reads and removes the download tag of a signed installer, as release
// engineering does for every campaign download. Exit codes: 0 done, 1 refused or failed, 2
// unusable command line. A refusal leaves the output file as it was.
#include <cstdint>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "omaha/TagExtractor.h"
#include "qmtag/Arguments.h"
#include "qmtag/ImageFile.h"
#include "qmtag/Options.h"
#include "qmtag/SignedImage.h"
#include "qmtag/TagError.h"
#include "qmtag/TagText.h"
#include "utils/TextConversion.h"

namespace {

using namespace qmtag;

// The tag text of `path` as the installer reads it (omaha::TagExtractor).
std::string installerTagText(const std::string& path) {
  omaha::TagExtractor extractor;
  std::int32_t count = 0;
  if (!extractor.openImage(toUtf16(path)) || !extractor.readTag(nullptr, &count) || count <= 1) {
    throw TagError("the installer finds no download tag in " + path);
  }
  std::vector<char> buffer(static_cast<std::size_t>(count), '\0');
  if (!extractor.readTag(buffer.data(), &count)) {
    throw TagError("cannot read the download tag of " + path);
  }
  return std::string(buffer.data(), static_cast<std::size_t>(count) - 1);
}

// "form: ..." and, for the certificate form, the room's file offset and size, one per line.
std::string describe(const TagPlace& place) {
  if (place.form == TagForm::Appended) {
    return "form: appended\n";
  }
  return "form: certificate\nroom offset: " + std::to_string(place.roomOffset) +
         "\nroom size: " + std::to_string(place.roomSize) + "\n";
}

// Prints the JSON text of the tag of `path` and, on standard error, where the tag lies.
void printTag(const std::string& path) {
  const std::optional<TagPlace> place = findTag(readImage(path));
  if (!place) {
    throw TagError(path + " carries no download tag");
  }
  const std::string json = decodeTagText(installerTagText(path));
  if (!nlohmann::json::accept(json)) {
    throw TagError("the download tag of " + path + " is not JSON text");
  }
  std::cout << json << '\n';
  std::cerr << describe(*place);
}

// Writes `image` as the output of `options` and prints where its tag lies.
void writeTagged(const Options& options, const std::string& image) {
  const std::optional<TagPlace> place = findTag(image);
  replaceImage(options.output, image, options.input);
  std::cout << (place ? describe(*place) : std::string());
}

int run(const Options& options) {
  switch (options.command) {
  case Command::Help:
    std::cout << kUsage;
    return 0;
  case Command::Get:
    printTag(options.input);
    return 0;
  case Command::Set:
    writeTagged(options, withTag(readImage(options.input), encodeTagText(options.members),
                                 options.appended));
    return 0;
  case Command::Stamp:
    writeTagged(options, withStampedTag(readImage(options.input), encodeTagText(options.members)));
    return 0;
  case Command::Remove:
    replaceImage(options.output, withoutTag(readImage(options.input)), options.input);
    return 0;
  }
  return 1;
}

} // namespace

int main(int argc, char** argv) {
  try {
    return run(parseOptions(programArguments(argc, argv)));
  } catch (const UsageError& error) {
    std::cerr << "qmtag: " << error.what() << '\n' << kUsage;
    return 2;
  } catch (const TagError& error) {
    std::cerr << "qmtag: " << error.what() << '\n';
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "qmtag: " << error.what() << '\n';
    return 1;
  }
}
