/*
 * Encodes the result of a solve as a byte stream and decodes it again. Each record is a
 * one-character tag followed by fixed-width values in the host's byte order, with strings and byte
 * blocks preceded by a 64-bit length. The decoder accepts save records first and then at most one
 * final record, an outcome or a load failure. The encoders build their bytes in a writer, and
 * decode_stream walks them with a reader. The stream does not describe its own fields, so each
 * encoding function and its decoding counterpart must keep the same order and types.
 */
#include "outcome_wire.h"

#include <cstring>
#include <stdexcept>

#include "child_process.h"

namespace zoq_host {
namespace {

// The tags must stay distinct, since the tag alone tells decode_stream which fields follow.
constexpr char save_tag = 'S';
constexpr char outcome_tag = 'R';
constexpr char load_failure_tag = 'L';

class writer {
public:
    explicit writer(char tag) { bytes_.push_back(tag); }

    // T is deduced from the argument, so changing the type of a field changes the stream, and the
    // matching get<T> must change with it.
    template <typename T>
    void put(T value) {
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes_.append(raw, sizeof(T));
    }
    void put_bytes(const void *data, std::uint64_t size) {
        // The length is a std::uint64_t and takes 8 bytes, so a 3-byte string adds 11 bytes and an
        // empty one adds 8.
        put(size);
        if (size != 0) bytes_.append(static_cast<const char *>(data), size);
    }
    void put_string(const std::string &text) { put_bytes(text.data(), text.size()); }

    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

// Thrown inside the reader when a record runs past the end of the stream.
struct cut_short_error {};

// Keeps a reference to the bytes, so the string must outlive the reader. Reads check the remaining
// length through need before they advance, which keeps at_ from passing the end.
class reader {
public:
    explicit reader(const std::string &bytes) : bytes_(bytes) {}

    bool at_end() const { return at_ == bytes_.size(); }

    template <typename T>
    T get() {
        need(sizeof(T));
        T value;
        // Copied rather than read through a cast pointer, because a value after a string may start
        // at an address not aligned for T.
        std::memcpy(&value, bytes_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return value;
    }
    std::string get_string() {
        const auto size = get<std::uint64_t>();
        need(size);
        std::string text = bytes_.substr(at_, size);
        at_ += size;
        return text;
    }

    std::vector<std::uint8_t> get_byte_vector() {
        const auto size = get<std::uint64_t>();
        need(size);
        const auto *first = reinterpret_cast<const std::uint8_t *>(bytes_.data() + at_);
        at_ += size;
        return std::vector<std::uint8_t>(first, first + size);
    }

private:
    void need(std::uint64_t size) const {
        // Compares with the bytes left instead of adding size to at_, since a huge length from the
        // stream could make that sum wrap. With 20 bytes and at_ at 12, 8 are left: a size of 8
        // passes and 9 throws.
        if (bytes_.size() - at_ < size) throw cut_short_error{};
    }

    const std::string &bytes_;
    std::size_t at_ = 0;
};

void put_statistics(writer &out, const allocation_statistics &statistics) {
    out.put(statistics.live_bytes);
    out.put(statistics.peak_live_bytes);
    out.put(statistics.allocations);
    out.put(statistics.reallocations);
    out.put(statistics.deallocations);
    out.put(statistics.injected_failures);
    out.put(statistics.handled_failures);
    out.put(statistics.limit_refusals);
    out.put(statistics.first_refused_bytes);
    out.put(statistics.held_at_first_refusal);
}

allocation_statistics get_statistics(reader &in) {
    allocation_statistics statistics;
    statistics.live_bytes = in.get<std::int64_t>();
    statistics.peak_live_bytes = in.get<std::int64_t>();
    statistics.allocations = in.get<std::uint64_t>();
    statistics.reallocations = in.get<std::uint64_t>();
    statistics.deallocations = in.get<std::uint64_t>();
    statistics.injected_failures = in.get<std::uint64_t>();
    statistics.handled_failures = in.get<std::uint64_t>();
    statistics.limit_refusals = in.get<std::uint64_t>();
    statistics.first_refused_bytes = in.get<std::uint64_t>();
    statistics.held_at_first_refusal = in.get<std::uint64_t>();
    return statistics;
}

solve_outcome get_outcome(reader &in) {
    solve_outcome outcome;
    const auto status = in.get<std::uint8_t>();
    // Checked before the cast, so that only known values become a solve_status. The runtime_error
    // leaves decode_stream, whereas a cut_short_error ends the decoding quietly.
    if (status != static_cast<std::uint8_t>(solve_status::ok) &&
        status != static_cast<std::uint8_t>(solve_status::error) &&
        status != static_cast<std::uint8_t>(solve_status::memory_limit))
        throw std::runtime_error("solve result: bad status");
    outcome.status = static_cast<solve_status>(status);
    outcome.error_message = in.get_string();
    plugin_counters counters;
    counters.fuel_remaining = in.get<std::int64_t>();
    counters.runtime_signature = in.get<std::uint64_t>();
    counters.curr_memory_usage = in.get<std::int64_t>();
    counters.total_memory_usage = in.get<std::int64_t>();
    counters.max_memory_usage = in.get<std::int64_t>();
    outcome.counters = counters;
    outcome.runtime_signature = counters.runtime_signature;
    outcome.fuel_before = in.get<std::int64_t>();
    outcome.refused_saves_released = in.get<std::uint64_t>();
    outcome.challenge_intact = in.get<std::uint8_t>() != 0;
    outcome.allocator = get_statistics(in);
    outcome.bytes_left_allocated = in.get<std::int64_t>();
    outcome.seconds = in.get<double>();
    outcome.saves_not_kept = in.get<std::uint64_t>();
    return outcome;
}

}  // namespace

// Sends the tag and count first and then the values straight from the caller's memory, in the
// layout get_byte_vector reads. If the process dies between the two writes, the decoder drops this
// record as cut short.
void write_save(int fd, const std::uint8_t *values, std::uint64_t count) {
    writer header(save_tag);
    header.put(count);
    write_all(fd, header.take());
    write_all(fd, values, count);
}

std::string encode_outcome(const solve_outcome &outcome) {
    writer out(outcome_tag);
    out.put(static_cast<std::uint8_t>(outcome.status));
    out.put_string(outcome.error_message);
    // Absence is not carried in the stream: missing counters go out as default ones and a missing
    // fuel_before as 0, and get_outcome sets both fields.
    const plugin_counters counters = outcome.counters.value_or(plugin_counters{});
    out.put(counters.fuel_remaining);
    out.put(counters.runtime_signature);
    out.put(counters.curr_memory_usage);
    out.put(counters.total_memory_usage);
    out.put(counters.max_memory_usage);
    out.put(outcome.fuel_before.value_or(0));
    out.put(outcome.refused_saves_released);
    out.put(static_cast<std::uint8_t>(outcome.challenge_intact));
    put_statistics(out, outcome.allocator);
    out.put(outcome.bytes_left_allocated);
    out.put(outcome.seconds);
    out.put(outcome.saves_not_kept);
    return out.take();
}

std::string encode_load_failure(const std::string &message) {
    writer out(load_failure_tag);
    out.put_string(message);
    return out.take();
}

decoded_stream decode_stream(const std::string &stream) {
    decoded_stream decoded;
    reader in(stream);
    try {
        while (!in.at_end()) {
            // Tested before the next tag is read, so even a single byte after a final record is an
            // error.
            if (decoded.outcome || decoded.load_failure)
                throw std::runtime_error("solve result: records after the final one");
            const char tag = in.get<char>();
            if (tag == save_tag) {
                decoded.saves.push_back(in.get_byte_vector());
            } else if (tag == outcome_tag) {
                // The assignment happens only once the whole record has been read, so an outcome
                // that is cut short leaves this field empty.
                decoded.outcome = get_outcome(in);
            } else if (tag == load_failure_tag) {
                decoded.load_failure = in.get_string();
            } else {
                throw std::runtime_error("solve result: unknown record");
            }
        }
    } catch (const cut_short_error &) {
        // The process died while writing this record; keep the ones before.
    }
    return decoded;
}

}  // namespace zoq_host
