// The channel's remote version document: where it lives, and reading it (ClientVersionInfo.h reads
// its text). The installer downloads it (InstallerAppVersionDocument.cpp).
#pragma once

#include <string>

#include "config/UpdateChannel.h"
#include "update/ClientVersionInfo.h"

// The version document's file name, on the server and in the temporary folder.
inline constexpr const wchar_t* kVersionDocumentName = L"clientversioninfo.json";

// The channel's remote version document: its base URL + "/" + "clientversioninfo.json".
std::wstring versionDocumentUrl(UpdateChannel channel);

// What the document's detached signature file adds to its name, on the server and locally.
inline constexpr const wchar_t* kVersionSignatureSuffix = L".sig";

// The document's signature file: versionDocumentUrl + ".sig".
std::wstring versionSignatureUrl(UpdateChannel channel);

// Reads the version document at `path` (a file that cannot be opened reads as empty, which is no
// JSON) and resolves its setup URL against the channel's base URL. Throws as
// parseVersionDocument.
ClientVersionInfo parseClientVersionInfo(const std::wstring& path, UpdateChannel channel);
