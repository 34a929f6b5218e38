// What a download that may continue does with the body of the answer it got: the decision taken
// at the body's first bytes, from the answer's status and headers.
#pragma once

#include <cstdint>
#include <string>

#include "utils/net/DownloadTypes.h"

enum class BodyAction {
  Append,  // a 206 that continues the file where the target ends: written after its bytes
  Replace, // the whole file (a 200): written from byte 0, the target's earlier bytes given up
  Discard, // an error answer's body: not written, the target stays as it is
  Restart, // a 206 that does not continue the file: the transfer ends, the next one starts at 0
};

struct BodyPlan {
  BodyAction action = BodyAction::Replace;
  // Why earlier bytes are given up (Replace after a request for a range, Restart), for the log
  // line "Starting over: <reason>"; empty otherwise.
  std::string reason;
};

// The plan for an answer described by `metrics` (its status in response_code, its headers) to a
// request that asked for the bytes from `from` on (0: the whole file) of the file `partial`
// describes. A 206 is appended only when its Content-Range starts at `from`, runs to the file's
// end and names partial.total; a 2xx other than 206, or a 206 to a request for the whole file, is
// the whole file; any other status is discarded.
BodyPlan planBody(const DownloadMetrics& metrics, std::uint64_t from,
                  const PartialDownload& partial);

// What a transfer that replaces the target teaches about the file: its validator and length from
// the answer's headers, nothing held yet.
PartialDownload describeWholeFile(const DownloadMetrics& metrics);
