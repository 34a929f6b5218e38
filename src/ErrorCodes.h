// The short, stable code of every error the window shows, "QM-<key>-<cause>": the number of the
// error's MessageKey, then what caused it (for a download the last libcurl result, for a refused
// setup 1), so that a user who quotes it to support, or the closing event that carries it, tells
// the case apart. docs/error-codes.md has the table. Also the support page's address for a code,
// and which errors the window offers to try again.
#pragma once

#include <string>

#include "ui/MessageKeys.h"

// The causes of "CouldNotInstall" (the other errors but the downloads' have none: 0).
inline constexpr int kCauseSetupRefused = 1;  // the setup was refused before it could run
inline constexpr int kCauseNotInstalled = 2;  // the setup ran, the client is not installed

// "QM-" + the three-digit number of `key` + "-" + `cause` ("QM-102-28"); keys that name no error
// have the number 100.
std::string errorCode(const MessageKey& key, int cause);

// Whether trying the failed step again in the same run may mend the error: the network's and the
// download's failures, a refused version document, and a setup that was refused before it ran.
bool mayTryAgain(const MessageKey& key, int cause);

// The support page's address for the error `code` in the UI language `language`: the build's
// support address with "code=" and "lang=" added to its query.
std::wstring supportAddress(const std::string& code, const std::wstring& language);

// `text` (a translated text) with each link to the support page turned into one to
// supportAddress(code, language).
std::wstring withSupportAddress(const std::wstring& text, const std::string& code,
                                const std::wstring& language);
