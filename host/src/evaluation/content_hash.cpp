/*
 * Computes 128-bit XXH3 hashes as prefixed text, from bytes in memory, from pieces, or from a
 * file. Every route ends in hash_text, so equal bytes give equal text however they were fed in.
 * copy_with_hash also writes what it hashes to an anonymous file, and returns a path through which
 * that copy can be opened.
 */
#include "content_hash.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "library/input_error.h"

namespace zoq_evaluation {
namespace {

std::string hash_text(const XXH128_hash_t &hash) {
    char digits[hash_hex_digits + 1];
    // High half first, each padded with zeros to 16 digits, so the text has a fixed length; the
    // buffer's extra byte is for the terminator.
    std::snprintf(digits, sizeof digits, "%016llx%016llx",
                  static_cast<unsigned long long>(hash.high64),
                  static_cast<unsigned long long>(hash.low64));
    return std::string(hash_prefix) + digits;
}

}  // namespace

std::string content_hash(std::string_view bytes) {
    return hash_text(XXH3_128bits(bytes.data(), bytes.size()));
}

bool is_content_hash(std::string_view text) {
    if (text.size() != hash_prefix.size() + hash_hex_digits || !text.starts_with(hash_prefix))
        return false;
    // Upper-case digits are refused, because hash_text writes lower case and hashes are compared
    // as text.
    for (char c : text.substr(hash_prefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string hash_excerpt(const std::string &hash) { return hash.substr(hash_prefix.size(), 8); }

struct content_hasher::state {
    XXH3_state_t xxh3;
};

// The reset must precede any update; with nothing added, the digest is that of empty input.
content_hasher::content_hasher() : state_(new state) { XXH3_128bits_reset(&state_->xxh3); }
content_hasher::~content_hasher() { delete state_; }

void content_hasher::add(std::string_view bytes) {
    XXH3_128bits_update(&state_->xxh3, bytes.data(), bytes.size());
}

// Taking the digest leaves the state as it was, so more bytes may be added afterwards.
std::string content_hasher::digest() const { return hash_text(XXH3_128bits_digest(&state_->xxh3)); }

std::string file_content_hash(const std::string &path, const std::string &what) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw zoq_host::input_error("cannot read " + what + " '" + path +
                                    "': " + std::strerror(errno));
    content_hasher hasher;
    char buffer[1 << 16];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually comes up short and fails the stream, yet gcount still tells how
        // many bytes arrived, and they must be hashed.
        hasher.add(std::string_view(buffer, static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) throw zoq_host::input_error("cannot read " + what + " '" + path + "'");
    return hasher.digest();
}

hashed_copy copy_with_hash(const std::string &path, const std::string &what) {
    const auto failure = [&](const std::string &doing) {
        return zoq_host::input_error("cannot " + doing + " " + what + " '" + path +
                                     "': " + std::strerror(errno));
    };
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw failure("read");
    // Not close-on-exec in the children: they only fork.
    const int copy = memfd_create("zoq-plugin", MFD_ALLOW_SEALING);
    if (copy < 0) {
        close(in);
        throw failure("copy");
    }
    XXH3_state_t state;
    XXH3_128bits_reset(&state);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(in);
            close(copy);
            throw failure("read");
        }
        if (got == 0) break;
        XXH3_128bits_update(&state, buffer, static_cast<std::size_t>(got));
        // A write may take only part: if 40000 of 65536 bytes go out, the next one starts at
        // offset 40000 with 25536 left.
        for (ssize_t done = 0; done < got;) {
            const ssize_t wrote = write(copy, buffer + done, static_cast<std::size_t>(got - done));
            if (wrote < 0 && errno == EINTR) continue;
            // Zero counts as failure too, as retrying without progress could loop forever.
            if (wrote <= 0) {
                close(in);
                close(copy);
                throw failure("copy");
            }
            done += wrote;
        }
    }
    close(in);
    // Sealed, so that nothing in this process changes the copy either.
    fcntl(copy, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
    // The copy's descriptor is deliberately left open: the path names it by number and works only
    // while it is open.
    return {hash_text(XXH3_128bits_digest(&state)), "/proc/self/fd/" + std::to_string(copy)};
}

}  // namespace zoq_evaluation
