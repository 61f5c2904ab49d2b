// Content hashes that identify an evaluation's inputs in its results file:
// the instance file, the hyperparameter text and the plug-in's bytes.
//
// XXH3 with 128 bits (Debian's libxxhash-dev, used header-only so that the
// cross build needs no target library) is written "xxh3-128:" and 32 hex
// digits.  It is not a cryptographic hash: it tells a changed input from an
// unchanged one, which is all a configuration check asks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zoq_evaluation {

// The shape of a hash's text: the prefix, then the digest's hex digits.
inline constexpr std::string_view hash_prefix = "xxh3-128:";
inline constexpr std::size_t hash_hex_digits = 32;

std::string content_hash(std::string_view bytes);

// content_hash of bytes that come in pieces.
class content_hasher {
public:
    content_hasher();
    ~content_hasher();
    content_hasher(const content_hasher &) = delete;
    content_hasher &operator=(const content_hasher &) = delete;

    void add(std::string_view bytes);
    std::string digest() const;

private:
    struct state;
    state *state_;
};

// True when `text` has the shape of content_hash's result.
bool is_content_hash(std::string_view text);
// The digest's first eight hex digits, enough to tell hashes apart in a
// label; `hash` must have the shape.
std::string hash_excerpt(const std::string &hash);

// Raises zoq_host::input_error when the file cannot be read.
std::string file_content_hash(const std::string &path, const std::string &what);

// A file's bytes read once into a sealed anonymous file of this process
// (memfd), with their hash: what is loaded from `load_path` is the very
// bytes that were hashed, whatever becomes of the file at the path later.
// The descriptor stays open for the process's life, and its children's.
struct hashed_copy {
    std::string hash;
    std::string load_path;  // /proc/self/fd/N
};
hashed_copy copy_with_hash(const std::string &path, const std::string &what);

}  // namespace zoq_evaluation
