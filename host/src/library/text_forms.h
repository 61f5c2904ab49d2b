// The text forms the command line uses for a Track and a seed.
//
//   Track: "num_variables=N,clause_ratio_permille=R", both keys once each,
//          unsigned decimal values (R fits 32 bits), in any order.
//   Seed:  64 hex digits, byte 0 first; or a decimal number N from 0 to
//          2^64 - 1, which stands for the 32 bytes of N in 8 bytes
//          little-endian followed by 24 zero bytes (so 1 is 0100...00).
//
// Malformed text raises input_error; for a Track its message contains the
// form's fixed wording "a string of the form 'key=value,key=value'".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "satisfiability/records.h"

namespace zoq_host {

using seed_bytes = std::array<std::uint8_t, 32>;

zoq_challenges::satisfiability::Track parse_track(const std::string &text);
std::string track_text(const zoq_challenges::satisfiability::Track &track);

seed_bytes parse_seed(const std::string &text);
std::string seed_text(const seed_bytes &seed);

// `text` with every byte outside printable ASCII written as \xHH, and a
// backslash as \\, so that a message shows the user's input as it is and
// sends no control bytes to a terminal.
std::string escaped(std::string_view text);

// `text` as a terminal may show it: control bytes (C0 but for a tab, and
// with `keep_newlines` a newline; DEL; C1 as UTF-8 encodes it) and bytes
// that are not UTF-8 written as \xHH, everything else as it is.  For text
// of others (a plug-in's help, its messages, a system's error message)
// printed among a command's own lines: no escape sequence reaches the
// terminal and no line is split, while UTF-8 reads as written.  Text that
// escaped() made stays the same.
std::string without_controls(std::string_view text, bool keep_newlines = false);

// A byte count: decimal digits and an optional suffix K, M, G or T (powers
// of 1024), e.g. "512M"; at least 1 and at most 2^64 - 1.  `what` names the
// value in the message of input_error.
std::uint64_t parse_size(const std::string &text, const std::string &what);
// The shortest exact form of `bytes` in parse_size's terms, e.g. "6G".
std::string size_text(std::uint64_t bytes);

// A positive number of seconds in decimal, e.g. "2.5", at most a year.
double parse_seconds(const std::string &text, const std::string &what);
// Seconds as messages and summaries show them: six significant digits,
// so that a limit reads as it was given ("2.5") and a time as "0.0123457".
std::string seconds_text(double seconds);

}  // namespace zoq_host
