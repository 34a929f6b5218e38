// How many bytes a download may write: the length its caller expects, or a cap where none is
// known, checked against what an answer announces before its body is written and against every
// block as it arrives, so that no server can fill the disk with one answer.
#pragma once

#include <cstdint>
#include <string>

#include "utils/net/DownloadTypes.h"

// The most bytes a download may write: `expected` where it is known (0 or more), else `max`;
// UINT64_MAX when neither limits it (`expected` -1 and `max` 0).
std::uint64_t bodyLimit(std::int64_t expected, std::uint64_t max);

// Why the answer that `metrics` describes, whose body would be written from byte `from` of the
// file on, cannot be the file of `expected` bytes (-1: not known) that may not pass `max` bytes
// (0: no cap): the whole length it announces (its Content-Range's total, or `from` plus its
// Content-Length) is not `expected`, or passes the limit. Empty when it announces none, or one
// that fits. Only 2xx answers are judged (the others' bodies are never written).
std::string refusedLength(const DownloadMetrics& metrics, std::uint64_t from, std::int64_t expected,
                          std::uint64_t max);
