#include "library/outcome_wire.h"

#include <cstring>
#include <stdexcept>

#include "library/child_process.h"

namespace zoq_host {
namespace {

constexpr char save_tag = 'S';
constexpr char outcome_tag = 'R';
constexpr char load_failure_tag = 'L';
constexpr char collected_tag = 'C';

class writer {
public:
    explicit writer(char tag) { bytes_.push_back(tag); }

    template <typename T>
    void put(T value) {
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes_.append(raw, sizeof(T));
    }
    void put_bytes(const void *data, std::uint64_t size) {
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

// Reads records from the pipe as they come.  Every byte string a record
// carries is taken from `room`, the bytes the parent may hold of the
// stream: a stream that claims more is refused before anything of it is
// allocated.
class reader {
public:
    reader(result_pipe &pipe, std::uint64_t room) : pipe_(pipe), room_(room) {}

    // The next record's tag; false at the end of the stream.
    bool next_tag(char &tag) { return pipe_.read_exactly(&tag, 1); }

    template <typename T>
    T get() {
        T value;
        if (!pipe_.read_exactly(&value, sizeof(T))) throw cut_short_error{};
        return value;
    }
    std::string get_string() {
        std::string text(take_room(get<std::uint64_t>()), '\0');
        if (!pipe_.read_exactly(text.data(), text.size())) throw cut_short_error{};
        return text;
    }

    std::vector<std::uint8_t> get_byte_vector() {
        std::vector<std::uint8_t> bytes(take_room(get<std::uint64_t>()));
        if (!pipe_.read_exactly(bytes.data(), bytes.size())) throw cut_short_error{};
        return bytes;
    }

private:
    std::size_t take_room(std::uint64_t size) {
        if (size > room_)
            throw std::runtime_error("solve result: a record larger than the memory limit");
        room_ -= size;
        return static_cast<std::size_t>(size);
    }

    result_pipe &pipe_;
    std::uint64_t room_;
};

// The fields of the outcome record, in the order they travel: the one list
// that both directions follow, so the two cannot drift apart.  `field` is
// called with each field (const for writing); the counters travel as a
// presence byte and their values.
template <typename Outcome, typename Counters, typename Flag, typename Field>
void outcome_fields(Outcome &outcome, Counters &counters, Flag &has_counters,
                    std::int64_t &fuel_before, Field &&field) {
    field(outcome.status);
    field(outcome.error_message);
    field(has_counters);
    field(counters.fuel_remaining);
    field(counters.runtime_signature);
    field(counters.curr_memory_usage);
    field(counters.total_memory_usage);
    field(counters.max_memory_usage);
    field(fuel_before);
    field(outcome.refused_saves_released);
    field(outcome.challenge_intact);
    field(outcome.allocator.live_bytes);
    field(outcome.allocator.peak_live_bytes);
    field(outcome.allocator.allocations);
    field(outcome.allocator.reallocations);
    field(outcome.allocator.deallocations);
    field(outcome.allocator.injected_failures);
    field(outcome.allocator.handled_failures);
    field(outcome.allocator.limit_refusals);
    field(outcome.allocator.first_refused_bytes);
    field(outcome.allocator.held_at_first_refusal);
    field(outcome.bytes_left_allocated);
    field(outcome.peak_bytes_held);
    field(outcome.seconds);
    field(outcome.saves_not_kept);
}

// The statuses a solve process itself reports; the others are the parent's
// reading of how the process ended.
bool reported_by_the_process(std::uint8_t status) {
    return status == static_cast<std::uint8_t>(solve_status::ok) ||
           status == static_cast<std::uint8_t>(solve_status::error) ||
           status == static_cast<std::uint8_t>(solve_status::memory_limit);
}

struct field_writer {
    writer &out;
    void operator()(const std::string &text) const { out.put_string(text); }
    void operator()(solve_status status) const { out.put(static_cast<std::uint8_t>(status)); }
    void operator()(bool flag) const { out.put(static_cast<std::uint8_t>(flag)); }
    template <typename Number>
    void operator()(Number number) const {
        out.put(number);
    }
};

struct field_reader {
    reader &in;
    void operator()(std::string &text) const { text = in.get_string(); }
    void operator()(solve_status &status) const {
        const auto raw = in.get<std::uint8_t>();
        if (!reported_by_the_process(raw)) throw std::runtime_error("solve result: bad status");
        status = static_cast<solve_status>(raw);
    }
    void operator()(bool &flag) const { flag = in.get<std::uint8_t>() != 0; }
    template <typename Number>
    void operator()(Number &number) const {
        number = in.get<Number>();
    }
};

solve_outcome get_outcome(reader &in) {
    solve_outcome outcome;
    plugin_counters counters;
    bool has_counters = false;
    std::int64_t fuel_before = 0;
    outcome_fields(outcome, counters, has_counters, fuel_before, field_reader{in});
    if (has_counters) {
        outcome.counters = counters;
        outcome.runtime_signature = counters.runtime_signature;
        outcome.fuel_before = fuel_before;
    }
    return outcome;
}

}  // namespace

void write_save(int fd, const std::uint8_t *values, std::uint64_t count) {
    writer header(save_tag);
    header.put(count);
    write_all(fd, header.take());
    write_all(fd, values, count);
}

std::string encode_outcome(const solve_outcome &outcome) {
    writer out(outcome_tag);
    const plugin_counters counters = outcome.counters.value_or(plugin_counters{});
    const bool has_counters = outcome.counters.has_value();
    std::int64_t fuel_before = outcome.fuel_before.value_or(0);
    outcome_fields(outcome, counters, has_counters, fuel_before, field_writer{out});
    return out.take();
}

std::string encode_load_failure(const std::string &message) {
    writer out(load_failure_tag);
    out.put_string(message);
    return out.take();
}

std::string encode_collected(const std::string &bytes) {
    writer out(collected_tag);
    out.put_string(bytes);
    return out.take();
}

decoded_stream decode_stream(result_pipe &pipe, std::uint64_t room) {
    decoded_stream decoded;
    reader in(pipe, room);
    try {
        char tag;
        while (in.next_tag(tag)) {
            if (decoded.outcome || decoded.load_failure)
                throw std::runtime_error("solve result: records after the final one");
            if (tag == save_tag) {
                decoded.saves.push_back(in.get_byte_vector());
            } else if (tag == outcome_tag) {
                decoded.outcome = get_outcome(in);
            } else if (tag == load_failure_tag) {
                decoded.load_failure = in.get_string();
            } else if (tag == collected_tag) {
                if (decoded.collected)
                    throw std::runtime_error("solve result: two collected records");
                decoded.collected = in.get_string();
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
