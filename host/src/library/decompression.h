// Compressed instance files: gzip (zlib), xz (liblzma) and bzip2 (libbz2),
// told apart by their first bytes, not by their names, so that a file
// named x.cnf that holds gzip data reads as well as x.cnf.gz, and a plain
// file named x.cnf.gz reads as plain text.  Concatenated streams (pigz,
// pbzip2, `cat a.xz b.xz`) read as one.
//
// A build may leave a library out (ZOQ_HAVE_ZLIB, ZOQ_HAVE_LZMA,
// ZOQ_HAVE_BZIP2 unset: the cross-built host when the target's library is
// not installed); a file of that format is then refused with a message
// that says so.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zoq_host {

enum class compression { none, gzip, xz, bzip2 };

// The most leading bytes compression_of looks at.
constexpr std::size_t compression_magic_bytes = 6;

// The format whose magic bytes `first` (the file's first bytes, as many as
// there are up to compression_magic_bytes) starts with.
compression compression_of(std::string_view first);

// "gzip", "xz", "bzip2" ("plain" for none).
const char *compression_name(compression format);

// The formats this build reads, e.g. "gzip xz bzip2", or "none".
std::string supported_compressions();

// Takes the compressed bytes piece by piece and hands the decompressed
// bytes to `out` as they come.  Malformed data raises input_error naming
// `source_name` (already escaped for messages).
class decompressor {
public:
    using sink = std::function<void(std::string_view)>;

    // `memory_limit`: the most bytes the decoder itself may take (xz's
    // dictionary is chosen by whoever compressed the file, up to 1.5 GiB).
    // Raises input_error when this build lacks the format's library.
    static std::unique_ptr<decompressor> make(compression format, const std::string &source_name,
                                              std::uint64_t memory_limit);
    virtual ~decompressor() = default;

    virtual void feed(std::string_view compressed, const sink &out) = 0;
    // At the end of the input: hands out what the decoder still holds, and
    // raises input_error when the input ends inside a stream (a truncated
    // file).
    virtual void finish(const sink &out) = 0;
};

}  // namespace zoq_host
