/*
 * Runs qmversion's three commands on arguments that are already UTF-8 strings. runQmversion splits
 * the options and file names once, then dispatches on the first argument to keygen, sign or
 * verify, and each of these checks its own counts of keys and files. Usage problems are thrown as
 * UsageError and become exit code 2 with the usage text. Read, key and check failures are written
 * to err and return 1. sign first checks the document as the installer would. verify runs the
 * signature check, the document parse and the claim checks in turn and stops at the first problem.
 */
#include "qmversion/VersionCommands.h"

#include "qmversion/VersionSigner.h"
#include "update/VersionDocumentTrust.h"
#include "utils/FileHandles.h"
#include "utils/Files.h"
#include "utils/TextConversion.h"
#include "utils/UtcTime.h"

namespace {

// A command line that cannot be used (exit code 2).
struct UsageError {
  // The message printed after "qmversion: " and before the usage text.
  std::string what;
};

// The parts of a command line: the "--key" values, the other options and the file names.
struct CommandLine {
  // Every "--key" value, in command-line order. A repeated --channel or --serial keeps only its
  // last value.
  std::vector<std::string> keys;
  std::string channel;
  std::string serial;
  std::vector<std::string> files;
};

// Starts at index 1 because arguments[0] is the command word. For example,
// {"sign","--key","a.pem","doc"} gives keys {"a.pem"} and files {"doc"}. A value option given last
// is a usage error, and any other argument starting with "--" is unknown.
CommandLine splitArguments(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--key" || argument == "--channel" || argument == "--serial") {
      if (i + 1 == arguments.size()) {
        throw UsageError{argument + " needs a value"};
      }
      // Consumes the value so it is not taken as a file name, even when it starts with "--".
      const std::string& value = arguments[++i];
      (argument == "--key" ? line.keys.push_back(value)
                           : void((argument == "--channel" ? line.channel : line.serial) = value));
    } else if (argument.compare(0, 2, "--") == 0) {
      throw UsageError{"unknown option " + argument};
    } else {
      line.files.push_back(argument);
    }
  }
  return line;
}

// The value of "--serial": decimal digits of a 64-bit number; 0 when absent.
std::uint64_t serialOption(const std::string& text) {
  std::uint64_t serial = 0;
  for (const char c : text) {
    // A character below '0' gives a wrapped digit, but the c < '0' test comes first and rejects
    // it. The bound keeps serial * 10 + digit within 64 bits: "18446744073709551615" is accepted
    // and "18446744073709551616" is refused. Empty text gives 0.
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (c < '0' || c > '9' || serial > (UINT64_MAX - digit) / 10) {
      throw UsageError{"--serial takes a number"};
    }
    serial = serial * 10 + digit;
  }
  return serial;
}

bool readFile(const std::string& path, std::string& bytes) {
  return readWholeFile(toUtf16(path), bytes);
}

// Writes `bytes` to a new file at `path`; false when it exists already (with `fresh`) or the
// write fails.
bool writeFile(const std::string& path, const std::string& bytes, bool fresh) {
  // Only keygen passes `fresh`, so it refuses existing files, while sign overwrites its target.
  if (fresh && fileExists(toUtf16(path))) {
    return false;
  }
  UniqueFile file(openFileForWriting(toUtf16(path)));
  // A failure when closing also counts as a failed write.
  return file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
         closeWrittenFile(file);
}

int keygen(const CommandLine& line, std::ostream& out, std::ostream& err) {
  // Exactly one NAME and no --key. Any --channel and --serial values are ignored here.
  if (line.files.size() != 1 || !line.keys.empty()) {
    throw UsageError{"keygen takes one NAME"};
  }
  const UniquePrivateKey key = newVersionKey();
  VersionPublicKey raw;
  const std::string& name = line.files[0];
  if (!key || !rawVersionPublicKey(key.get(), raw) ||
      !writeFile(name + ".private.pem", privateKeyPem(key.get()), true) ||
      !writeFile(name + ".pub.pem", publicKeyPem(key.get()), true)) {
    err << "qmversion: cannot make the key pair " << name << " (do the files exist already?)\n";
    return 1;
  }
  // The key id comes from the raw public key, the same form that sign prints on each signature
  // line.
  out << "key id " << versionKeyId(raw) << "\n";
  return 0;
}

// Why the installer would not read `document`, signed, at `now`: empty when it would.
std::string documentProblem(const std::string& document, std::int64_t now) {
  ClientVersionInfo info;
  try {
    // Any exception from the parser becomes the problem text instead of leaving the function.
    info = parseVersionDocument(document, L"http://host.invalid/base");
  } catch (const std::exception& error) {
    return std::string("it is no version document: ") + error.what();
  }
  std::int64_t expires = 0;
  if (info.channel.empty() || !info.serial || !parseRfc3339(info.expires, expires)) {
    return "it lacks a \"channel\", a \"serial\" or an RFC 3339 \"expires\" time";
  }
  // A document whose expiry equals `now` already counts as expired.
  return expires <= now ? "it expired at " + info.expires : std::string();
}

int sign(const CommandLine& line, std::int64_t now, std::ostream& out, std::ostream& err) {
  // One or two file names: the document and, optionally, the signature file.
  if (line.keys.empty() || line.files.empty() || line.files.size() > 2) {
    throw UsageError{"sign takes --key PRIVATE.pem (one or more), DOCUMENT and SIGNATURE"};
  }
  std::string document, pem;
  if (!readFile(line.files[0], document)) {
    err << "qmversion: cannot read " << line.files[0] << "\n";
    return 1;
  }
  // The size is checked first, so an oversized document is never parsed.
  const std::string problem = document.size() > kVersionFileMaxBytes
                                  ? std::string("it is larger than 64 KiB")
                                  : documentProblem(document, now);
  if (!problem.empty()) {
    err << "qmversion: the installer would refuse " << line.files[0] << ": " << problem << "\n";
    return 1;
  }
  // `keys` owns the private keys until return, and `borrowed` holds raw pointers into them for
  // signVersionDocument, so `keys` must outlive that call.
  std::vector<UniquePrivateKey> keys;
  std::vector<EVP_PKEY*> borrowed;
  for (const std::string& path : line.keys) {
    // An unreadable file and a PEM that is not an Ed25519 key both give a null key and the same
    // message.
    keys.push_back(readFile(path, pem) ? readVersionPrivateKey(pem) : UniquePrivateKey());
    if (!keys.back()) {
      err << "qmversion: " << path << " is no Ed25519 private key\n";
      return 1;
    }
    borrowed.push_back(keys.back().get());
  }
  const std::string signature = signVersionDocument(document, borrowed);
  const std::string target = line.files.size() == 2 ? line.files[1] : line.files[0] + ".sig";
  // An empty signature also covers a duplicate key, which signVersionDocument refuses, hence the
  // hint.
  if (signature.empty() || !writeFile(target, signature, false)) {
    err << "qmversion: cannot sign into " << target << " (the same key twice?)\n";
    return 1;
  }
  out << signature;
  return 0;
}

int verify(const CommandLine& line, std::int64_t now, std::ostream& out, std::ostream& err) {
  if (line.keys.empty() || line.files.empty() || line.files.size() > 2) {
    throw UsageError{"verify takes --key PUBLIC.pem (one or more), DOCUMENT and SIGNATURE"};
  }
  // Parsed before any file is read, so a bad --serial ends with exit code 2 and touches no file.
  const std::uint64_t serial = serialOption(line.serial);
  std::vector<VersionPublicKey> pinned(line.keys.size());
  std::string pem, document, signature;
  for (std::size_t i = 0; i < line.keys.size(); ++i) {
    if (!readFile(line.keys[i], pem) || !readVersionPublicKey(pem, pinned[i])) {
      err << "qmversion: " << line.keys[i] << " is no Ed25519 public key\n";
      return 1;
    }
  }
  const std::string sigPath = line.files.size() == 2 ? line.files[1] : line.files[0] + ".sig";
  if (!readFile(line.files[0], document) || !readFile(sigPath, signature)) {
    err << "qmversion: cannot read " << line.files[0] << " or " << sigPath << "\n";
    return 1;
  }
  // Each later check runs only while `problem` is still empty, so only the first problem is
  // reported.
  std::string problem = checkVersionFiles(document, signature, pinned);
  if (problem.empty()) {
    ClientVersionInfo info;
    try {
      info = parseVersionDocument(document, L"http://host.invalid/base");
    } catch (const std::exception& error) {
      problem = std::string("it is no version document: ") + error.what();
    }
    if (problem.empty()) {
      // Without --channel the document's own channel is the expected one, and without --serial the
      // accepted serial is 0.
      problem =
          checkVersionClaims(info, line.channel.empty() ? info.channel : line.channel, now, serial);
    }
  }
  if (!problem.empty()) {
    err << "qmversion: refused: " << problem << "\n";
    return 1;
  }
  out << "verified\n";
  return 0;
}

} // namespace

int runQmversion(const std::vector<std::string>& arguments, std::int64_t nowSeconds,
                 std::ostream& out, std::ostream& err) {
  try {
    const CommandLine line = splitArguments(arguments);
    // Options are split before the command is checked, so an unknown option is reported ahead of
    // an unknown command. No arguments at all is a usage error.
    const std::string command = arguments.empty() ? std::string() : arguments[0];
    if (command == "keygen") {
      return keygen(line, out, err);
    }
    if (command == "sign") {
      return sign(line, nowSeconds, out, err);
    }
    if (command == "verify") {
      return verify(line, nowSeconds, out, err);
    }
    throw UsageError{"the command is keygen, sign or verify"};
  } catch (const UsageError& error) {
    err << "qmversion: " << error.what << "\nusage: qmversion keygen NAME\n"
        << "       qmversion sign --key PRIVATE.pem [--key ...] DOCUMENT [SIGNATURE]\n"
        << "       qmversion verify --key PUBLIC.pem [--key ...] [--channel NAME] [--serial N] "
           "DOCUMENT [SIGNATURE]\n";
    return 2;
  }
}
