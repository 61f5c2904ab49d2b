// Reader for DIMACS CNF as SAT users write it.
//
//   c comment lines (anywhere)
//   p cnf VARIABLES CLAUSES    (spacing as it comes, e.g. "p cnf 20  91 ")
//   literals separated by blanks, each clause ended by 0, free to span lines
//   %                          (optional; ends the clause section, and
//                               whatever follows, such as a lone 0, is ignored)
//
// The input is read in fixed-size blocks and never held whole: the
// reader's memory grows with the clauses read, never with a count in the
// header or the length of a line.  A token longer than any number can be,
// and a comment line longer than comment_line_limit, are errors at once, so
// that endless input (/dev/zero, /dev/urandom, one endless comment) ends
// quickly.
//
// Malformed input raises input_error with a message "NAME, line N: ...";
// bytes that are not printable ASCII are shown as escapes such as \x00.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

#include "library/cnf_formula.h"
#include "library/text_forms.h"

namespace zoq_host {

constexpr std::uint64_t comment_line_limit = std::uint64_t{1} << 20;
// The most bytes before the 'p cnf' header: short comment lines without
// end (a stream on standard input) would otherwise be read for ever.
constexpr std::uint64_t header_prefix_limit = std::uint64_t{1} << 24;

// `memory_limit`: the most bytes the formula may take; an instance that
// needs more is an input_error naming the line where it went past.
cnf_formula read_dimacs(std::istream &in, const std::string &source_name,
                        std::uint64_t memory_limit = UINT64_MAX);

// A file, plain or compressed (gzip, xz or bzip2, told by its first bytes:
// decompression.h).  Its decompressed text may be at most
// decompressed_bytes_per_limit_byte times the memory limit: a text that
// long is mostly blanks or comments (a formula's text takes under three
// bytes per byte the formula holds), and a small file can decompress to
// any length.  The reason a file cannot be opened or read is the system's
// (strerror).
constexpr std::uint64_t decompressed_bytes_per_limit_byte = 4;
std::uint64_t most_decompressed_bytes(std::uint64_t memory_limit);
cnf_formula read_dimacs_file(const std::string &path, std::uint64_t memory_limit = UINT64_MAX);
// The same, handing every byte of the file to `seen` as it is read, those
// after the end of the formula (a '%' trailer) included, compressed as
// they are: so that a caller can hash the very bytes the formula was read
// from.
cnf_formula read_dimacs_file(const std::string &path, std::uint64_t memory_limit,
                             const std::function<void(std::string_view)> &seen);
// The same from an open descriptor (standard input, say), read to its end
// and left open; `source_name` names it in messages.
cnf_formula read_dimacs_descriptor(int fd, const std::string &source_name,
                                   std::uint64_t memory_limit,
                                   const std::function<void(std::string_view)> &seen = nullptr);

}  // namespace zoq_host
