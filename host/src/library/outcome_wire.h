// The records a solve process sends its parent through the result pipe.
//
// Each reported Solution goes out as it arrives, so the parent keeps the
// reports even when the process then dies (fuel exhaustion, crash).  After
// the call comes one record with the rest of the outcome, or, instead of
// everything, a load failure; a caller that collects more after the call
// (the profile) sends it in one record before the outcome.  Both ends are the same executable, so values
// travel in native byte order: a tag byte, then fixed-width fields and
// length-prefixed byte strings.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "library/child_process.h"
#include "library/solve_run.h"

namespace zoq_host {

// Writes one reported Solution's record to `fd` without copying its values.
void write_save(int fd, const std::uint8_t *values, std::uint64_t count);
// Everything but the saves.
std::string encode_outcome(const solve_outcome &outcome);
std::string encode_load_failure(const std::string &message);
// What the caller collected in the child after the call (solve_isolated's
// after_call); it goes out before the outcome.
std::string encode_collected(const std::string &bytes);

struct decoded_stream {
    std::vector<std::vector<std::uint8_t>> saves;
    std::optional<solve_outcome> outcome;  // status ok, error or memory_limit; no saves
    std::optional<std::string> load_failure;
    std::optional<std::string> collected;
};

// Decodes the records as they come through the pipe, holding no more than
// `room` bytes of the byte strings they carry (the saves, the texts).
// Raises std::runtime_error on a malformed record or one beyond `room`.  A
// record cut off by the end of the stream (the process died while writing
// it) ends the decoding: what came before it stands.
decoded_stream decode_stream(result_pipe &pipe, std::uint64_t room);

}  // namespace zoq_host
