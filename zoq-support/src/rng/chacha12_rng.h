// ChaCha12 random generator: one stream of 32-bit keystream words.
//
// Block n (64-bit counter n in state words 12-13, nonce 0 in words 14-15)
// yields 16 words; the stream is block 0 word 0..15, block 1 word 0..15, ...
// Every draw takes words from the front of the stream, none skipped and none
// used twice; words are computed ahead in batches, which changes nothing.
//
// The solver draws in its innermost loop, so the draws are inline and only
// the batch refill (sixteen blocks at once) is out of line.  The generator owns
// no memory: the batch lives inside the object.
#pragma once

#include <bit>
#include <cstdint>

namespace zoq::rng {

class chacha12_rng {
public:
    static constexpr std::uint32_t blocks_per_batch = 16;
    static constexpr std::uint32_t words_per_block = 16;
    static constexpr std::uint32_t words_per_batch = blocks_per_batch * words_per_block;

    // Keyed directly by 32 bytes (eight little-endian words, byte 0 first).
    static chacha12_rng from_seed(const std::uint8_t (&key)[32]);

    // Keyed by eight PCG32 outputs of a 64-bit seed number.
    static chacha12_rng seed_from_u64(std::uint64_t seed);

    // Defined below, after the cursor that implements them.
    class draw_cursor;

    std::uint32_t next_u32();

    // Two words: the first is the low half.
    std::uint64_t next_u64();

    // The value the next next_u64() will return when both its words are
    // already computed in the batch; otherwise some other value.  Consumes
    // nothing: it lets a caller fetch ahead what the next draw will likely
    // need, without a refill of its own.
    std::uint64_t peek_u64_hint();

    // One 64-bit draw d; true exactly when d < 2^63.
    bool fair_bool();

    // Uniform index in [0, range): widening multiply with the conservative
    // rejection zone (range << leading_zeros(range)) - 1.  Range 0 faults
    // with "cannot sample empty range".
    std::uint64_t bounded_u64(std::uint64_t range);

    std::uint32_t bounded_u32(std::uint32_t range);

    // Words taken from the stream so far (by draws of the generator and of
    // cursors that are done).
    std::uint64_t words_consumed() const {
        return next_block_ * words_per_block - (words_per_batch - next_word_);
    }

private:
    chacha12_rng() = default;

    static std::uint64_t combine(std::uint32_t low, std::uint32_t high) {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    }

    // Words `at` and `at + 1` of the batch, the first as the low half: on a
    // little-endian target one 8-byte load, without shifting and joining
    // two words.
    std::uint64_t pair_at(std::uint32_t at) const {
        if constexpr (std::endian::native == std::endian::little) {
            std::uint64_t pair;
            __builtin_memcpy(&pair, batch_ + at, sizeof pair);
            return pair;
        } else {
            return combine(batch_[at], batch_[at + 1]);
        }
    }

    // Computes the next eight blocks into the batch and rewinds to its start.
    void refill();

    [[noreturn]] static void raise_empty_range();

    std::uint32_t key_[8] = {};
    // Counter of the first block not yet computed.
    std::uint64_t next_block_ = 0;
    // Index of the next unused word in the batch; a full index means empty.
    std::uint32_t next_word_ = words_per_batch;
    alignas(64) std::uint32_t batch_[words_per_batch] = {};
};

// The generator's draws through a copy of its word index: the cursor takes
// the index when made and writes it back when done.  A loop that stores
// bytes or 32-bit words through pointers makes the compiler assume any such
// store may change the generator's own index, so it would load and store
// that index around every draw; a cursor that is a local of the loop keeps
// it in a register.  The draws take the same words as the generator's own.
// While a cursor is live, draw only through it.
class chacha12_rng::draw_cursor {
public:
    explicit draw_cursor(chacha12_rng &rng) noexcept : rng_(rng), at_(rng.next_word_) {}
    ~draw_cursor() { rng_.next_word_ = at_; }
    draw_cursor(const draw_cursor &) = delete;
    draw_cursor &operator=(const draw_cursor &) = delete;

    std::uint32_t next_u32() {
        if (at_ == words_per_batch) [[unlikely]]
            refill();
        return rng_.batch_[at_++];
    }

    std::uint64_t next_u64() {
        if (at_ < words_per_batch - 1) [[likely]] {
            const std::uint64_t value = rng_.pair_at(at_);
            at_ += 2;
            return value;
        }
        // The pair straddles two batches, or the batch is used up.
        const std::uint32_t low = next_u32();
        const std::uint32_t high = next_u32();
        return combine(low, high);
    }

    std::uint64_t peek_u64_hint() const {
        const std::uint32_t at = at_ < words_per_batch - 1 ? at_ : 0;
        return rng_.pair_at(at);
    }

    bool fair_bool() { return (next_u64() >> 63) == 0; }

    std::uint64_t bounded_u64(std::uint64_t range) {
        if (range == 0) [[unlikely]]
            raise_empty_range();
        // The low half is in the zone when it is at most the zone's top,
        // that is below the top plus one: one operation fewer per draw.
        const std::uint64_t zone_end = range << std::countl_zero(range);
        for (;;) {
            const unsigned __int128 product = static_cast<unsigned __int128>(next_u64()) * range;
            if (static_cast<std::uint64_t>(product) < zone_end)
                return static_cast<std::uint64_t>(product >> 64);
        }
    }

    std::uint32_t bounded_u32(std::uint32_t range) {
        if (range == 0) [[unlikely]]
            raise_empty_range();
        const std::uint32_t zone_end = range << std::countl_zero(range);
        for (;;) {
            const std::uint64_t product = static_cast<std::uint64_t>(next_u32()) * range;
            if (static_cast<std::uint32_t>(product) < zone_end)
                return static_cast<std::uint32_t>(product >> 32);
        }
    }

private:
    // The generator's refill rewinds its own index, so the copy follows.
    void refill() {
        rng_.refill();
        at_ = 0;
    }

    chacha12_rng &rng_;
    std::uint32_t at_;
};

// Each draw of the generator is a cursor's draw, written back at once.
inline std::uint32_t chacha12_rng::next_u32() { return draw_cursor(*this).next_u32(); }
inline std::uint64_t chacha12_rng::next_u64() { return draw_cursor(*this).next_u64(); }
inline std::uint64_t chacha12_rng::peek_u64_hint() { return draw_cursor(*this).peek_u64_hint(); }
inline bool chacha12_rng::fair_bool() { return draw_cursor(*this).fair_bool(); }
inline std::uint64_t chacha12_rng::bounded_u64(std::uint64_t range) {
    return draw_cursor(*this).bounded_u64(range);
}
inline std::uint32_t chacha12_rng::bounded_u32(std::uint32_t range) {
    return draw_cursor(*this).bounded_u32(range);
}

}  // namespace zoq::rng
