/*
 * Turns gzip, xz or bzip2 data, supplied in chunks, into plain bytes handed to a sink. The format
 * is recognised from the data's first bytes, and a factory then builds the matching decoder, or
 * raises input_error when its library was not compiled in. Compressed chunks go through feed in
 * order and finish comes once after the last, since only then can a file cut short be told from
 * one still arriving. Each decoder runs its library over a fixed buffer and accepts several
 * streams one after another. Malformed input raises input_error, while a library's memory failure
 * raises std::bad_alloc.
 */
#include "library/decompression.h"

#include <new>

#include "library/input_error.h"

#if ZOQ_HAVE_ZLIB
#include <zlib.h>
#endif
#if ZOQ_HAVE_LZMA
#include <lzma.h>
#endif
#if ZOQ_HAVE_BZIP2
#include <bzlib.h>
#endif

namespace zoq_host {
namespace {

// What each decoder hands out at a time.
[[maybe_unused]] constexpr std::size_t output_block = 1 << 16;

// Being noreturn, this can end a switch case or a failed check with no break or return after it.
// The attribute maybe_unused covers builds with none of the three libraries.
[[noreturn, maybe_unused]] void bad_data(const std::string &source_name, compression format,
                                         const std::string &detail) {
    throw input_error(source_name + ": bad " + compression_name(format) + " data: " + detail);
}

[[noreturn, maybe_unused]] void truncated(const std::string &source_name, compression format) {
    throw input_error(source_name + ": the " + std::string(compression_name(format)) +
                      " data ends inside a stream (a truncated file?)");
}

#if ZOQ_HAVE_ZLIB
// Decodes gzip members back to back. The sink gets a view into buffer_ that the next round
// overwrites, so it must copy whatever it keeps.
class gzip_decompressor final : public decompressor {
public:
    explicit gzip_decompressor(std::string source_name) : source_name_(std::move(source_name)) {
        // 16 + the largest window: gzip's header and trailer, no other.
        if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    }
    ~gzip_decompressor() override { inflateEnd(&stream_); }

    // Uses up the whole chunk before returning, so the caller may reuse its memory afterwards. A
    // full output buffer forces another round even with no input left, because zlib may still hold
    // decoded bytes.
    void feed(std::string_view compressed, const sink &out) override {
        stream_.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.data()));
        stream_.avail_in = static_cast<uInt>(compressed.size());
        do {
            // A member ended and more bytes follow: the next member.
            if (!in_member_ && stream_.avail_in > 0) {
                // The first member passes through here too, as in_member_ starts out false. The
                // reset keeps the window setting and the input position, so decoding goes on at
                // the byte after the previous trailer.
                if (inflateReset(&stream_) != Z_OK) throw std::bad_alloc();
                in_member_ = true;
            }
            stream_.next_out = reinterpret_cast<Bytef *>(buffer_);
            stream_.avail_out = output_block;
            const int status = inflate(&stream_, Z_NO_FLUSH);
            if (status == Z_MEM_ERROR) throw std::bad_alloc();
            // Z_BUF_ERROR only means that no progress was possible, as when the previous round
            // filled the buffer exactly and nothing was pending; the loop then ends by itself.
            // Bytes after a member that do not start another one fail here.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                bad_data(source_name_, compression::gzip,
                         stream_.msg != nullptr ? stream_.msg : "inflate failed");
            const std::size_t produced = output_block - stream_.avail_out;
            if (produced != 0) out(std::string_view(buffer_, produced));
            if (status == Z_STREAM_END) in_member_ = false;
        } while (stream_.avail_in > 0 || stream_.avail_out == 0);
    }

    void finish(const sink &) override {
        if (in_member_) truncated(source_name_, compression::gzip);
    }

private:
    std::string source_name_;
    z_stream stream_{};
    // True from a member's first byte until its trailer has been checked. Input without any bytes
    // leaves it false, so finish accepts it as empty.
    bool in_member_ = false;
    char buffer_[output_block];
};
#endif

#if ZOQ_HAVE_LZMA
class xz_decompressor final : public decompressor {
public:
    xz_decompressor(std::string source_name, std::uint64_t memory_limit)
        : source_name_(std::move(source_name)), memory_limit_(memory_limit) {
        // With LZMA_CONCATENATED the decoder reports the end of the data only under LZMA_FINISH,
        // since another stream may always follow. That is why feed ignores run's result and finish
        // must loop until it is true.
        if (lzma_stream_decoder(&stream_, memory_limit, LZMA_CONCATENATED) != LZMA_OK)
            throw std::bad_alloc();
    }
    ~xz_decompressor() override { lzma_end(&stream_); }

    void feed(std::string_view compressed, const sink &out) override {
        stream_.next_in = reinterpret_cast<const std::uint8_t *>(compressed.data());
        stream_.avail_in = compressed.size();
        do {
            run(LZMA_RUN, out);
        } while (stream_.avail_in > 0 || stream_.avail_out == 0);
    }

    // Announces the end of input and drains what the decoder still holds, one buffer per round.
    // Truncated data leaves the loop through the exception raised in run.
    void finish(const sink &out) override {
        stream_.next_in = nullptr;
        stream_.avail_in = 0;
        while (!run(LZMA_FINISH, out)) {
        }
    }

private:
    // True at the end of the (last) stream.
    bool run(lzma_action action, const sink &out) {
        stream_.next_out = reinterpret_cast<std::uint8_t *>(buffer_);
        stream_.avail_out = output_block;
        const lzma_ret status = lzma_code(&stream_, action);
        const std::size_t produced = output_block - stream_.avail_out;
        // Output is passed on before the status is looked at, so bytes decoded ahead of an error
        // still reach the sink.
        if (produced != 0) out(std::string_view(buffer_, produced));
        switch (status) {
            case LZMA_OK: return false;
            case LZMA_STREAM_END: return true;
            case LZMA_MEM_ERROR: throw std::bad_alloc();
            case LZMA_MEMLIMIT_ERROR:
                throw input_error(source_name_ + ": the xz data needs more than the memory limit " +
                                  "of " + std::to_string(memory_limit_) + " bytes to decompress (" +
                                  std::to_string(lzma_memusage(&stream_)) + " bytes)");
            case LZMA_BUF_ERROR:
                // No progress: the input ended, or (with input left) it
                // cannot go on.
                if (action == LZMA_FINISH) truncated(source_name_, compression::xz);
                if (stream_.avail_in != 0) bad_data(source_name_, compression::xz, "no progress");
                // Under LZMA_RUN with the chunk used up this is no error: the decoder is just
                // waiting for the next feed.
                return false;
            case LZMA_FORMAT_ERROR: bad_data(source_name_, compression::xz, "not an xz stream");
            case LZMA_OPTIONS_ERROR:
                bad_data(source_name_, compression::xz, "options this liblzma does not support");
            case LZMA_DATA_ERROR: bad_data(source_name_, compression::xz, "corrupt data");
            default: bad_data(source_name_, compression::xz, "lzma_code failed");
        }
    }

    std::string source_name_;
    std::uint64_t memory_limit_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    char buffer_[output_block];
};
#endif

#if ZOQ_HAVE_BZIP2
// Decodes bzip2 streams back to back. libbz2 has no reset call, so each further stream gets a
// newly initialised decoder.
class bzip2_decompressor final : public decompressor {
public:
    explicit bzip2_decompressor(std::string source_name) : source_name_(std::move(source_name)) {
        start();
    }
    ~bzip2_decompressor() override { BZ2_bzDecompressEnd(&stream_); }

    void feed(std::string_view compressed, const sink &out) override {
        stream_.next_in = const_cast<char *>(compressed.data());
        stream_.avail_in = static_cast<unsigned>(compressed.size());
        do {
            // A stream ended and more bytes follow: the next stream.
            if (ended_ && stream_.avail_in > 0) {
                // start() clears the whole bz_stream, input position included, so the unread rest
                // of the chunk is saved first and put back afterwards.
                const char *next_in = stream_.next_in;
                const unsigned avail_in = stream_.avail_in;
                // Frees the finished decoder's state; start() overwrites the only pointer to it,
                // so the memory would leak otherwise.
                BZ2_bzDecompressEnd(&stream_);
                start();
                stream_.next_in = const_cast<char *>(next_in);
                stream_.avail_in = avail_in;
            }
            stream_.next_out = buffer_;
            stream_.avail_out = output_block;
            const int status = BZ2_bzDecompress(&stream_);
            if (status == BZ_MEM_ERROR) throw std::bad_alloc();
            if (status != BZ_OK && status != BZ_STREAM_END)
                bad_data(source_name_, compression::bzip2,
                         status == BZ_DATA_ERROR_MAGIC ? "not a bzip2 stream" : "corrupt data");
            in_stream_ = status != BZ_STREAM_END;
            ended_ = status == BZ_STREAM_END;
            const std::size_t produced = output_block - stream_.avail_out;
            if (produced != 0) out(std::string_view(buffer_, produced));
        } while (stream_.avail_in > 0 || stream_.avail_out == 0);
    }

    void finish(const sink &) override {
        if (in_stream_) truncated(source_name_, compression::bzip2);
    }

private:
    void start() {
        stream_ = bz_stream{};
        if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) throw std::bad_alloc();
        ended_ = false;
    }

    std::string source_name_;
    // libbz2 records this struct's address in its state and checks it on each call, so the object
    // must stay where it was built.
    bz_stream stream_{};
    bool in_stream_ = false;
    bool ended_ = false;
    char buffer_[output_block];
};
#endif

}  // namespace

// Needs the first six bytes to recognise xz, four for bzip2 and two for gzip; a shorter prefix
// counts as uncompressed.
compression compression_of(std::string_view first) {
    if (first.starts_with("\x1f\x8b")) return compression::gzip;
    // The literal is split because \xfd followed directly by 7 would be read as one longer hex
    // escape. The explicit length 6 keeps the final zero byte, at which a plain C string would
    // stop.
    if (first.starts_with(std::string_view("\xfd"
                                           "7zXZ\0",
                                           6)))
        return compression::xz;
    // The fourth byte is the block size digit: "BZh9" is taken as bzip2, "BZh0" as plain data.
    if (first.size() >= 4 && first.starts_with("BZh") && first[3] >= '1' && first[3] <= '9')
        return compression::bzip2;
    return compression::none;
}

const char *compression_name(compression format) {
    switch (format) {
        case compression::gzip: return "gzip";
        case compression::xz: return "xz";
        case compression::bzip2: return "bzip2";
        case compression::none: break;
    }
    return "plain";
}

std::string supported_compressions() {
    std::string names;
#if ZOQ_HAVE_ZLIB
    names += " gzip";
#endif
#if ZOQ_HAVE_LZMA
    names += " xz";
#endif
#if ZOQ_HAVE_BZIP2
    names += " bzip2";
#endif
    // Each name is added with a leading space and the first space is dropped: " gzip xz" becomes
    // "gzip xz".
    return names.empty() ? "none" : names.substr(1);
}

// Returns null for uncompressed data, which the caller must then read directly. Only the xz
// decoder uses memory_limit.
std::unique_ptr<decompressor> decompressor::make(compression format, const std::string &source_name,
                                                 [[maybe_unused]] std::uint64_t memory_limit) {
    const char *library = nullptr;
    switch (format) {
        case compression::gzip:
#if ZOQ_HAVE_ZLIB
            return std::make_unique<gzip_decompressor>(source_name);
#else
            library = "zlib";
            break;
#endif
        case compression::xz:
#if ZOQ_HAVE_LZMA
            return std::make_unique<xz_decompressor>(source_name, memory_limit);
#else
            library = "liblzma";
            break;
#endif
        case compression::bzip2:
#if ZOQ_HAVE_BZIP2
            return std::make_unique<bzip2_decompressor>(source_name);
#else
            library = "libbz2";
            break;
#endif
        case compression::none: return nullptr;
    }
    // Reached only by the cases that set library, so it is not null here.
    throw input_error(source_name + ": " + compression_name(format) +
                      " data, which this zoq cannot read: it was built without " + library +
                      " (it reads: " + supported_compressions() + ")");
}

}  // namespace zoq_host
