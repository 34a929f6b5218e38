// qmversion's commands, apart from the program's entry point so that the tests run them:
//   qmversion keygen NAME
//       makes an Ed25519 key pair: NAME.private.pem (PKCS#8, unencrypted: keep it offline) and
//       NAME.pub.pem (what the build pins through QM_VERSION_KEYS); prints the key id. Refuses to
//       overwrite either file.
//   qmversion sign --key PRIVATE.pem [--key PRIVATE.pem ...] DOCUMENT [SIGNATURE]
//       writes the signature file of DOCUMENT (default DOCUMENT.sig) with one line per key, after
//       checking that the installer would read the document: JSON with "version", "full"."url",
//       a "channel", a "serial" and an "expires" time that has not passed; prints the key ids.
//   qmversion verify --key PUBLIC.pem [--key PUBLIC.pem ...] [--channel NAME] [--serial N]
//                    DOCUMENT [SIGNATURE]
//       runs the installer's checks with those keys pinned, its clock allowance and, when given,
//       its channel and the serial accepted before (default 0), and prints the verdict.
// Exit codes: 0 done (verified), 1 refused or failed, 2 unusable command line.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Runs one command line (`arguments` after the program's name, UTF-8) at the time `nowSeconds`
// (seconds since 1970 UTC); what it has to say goes to `out`, failures to `err`. Returns the exit
// code.
int runQmversion(const std::vector<std::string>& arguments, std::int64_t nowSeconds,
                 std::ostream& out, std::ostream& err);
