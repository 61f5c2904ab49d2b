// The plug-in call fuzzer's input: one call of entry_point, encoded so that
// every byte string is a valid call and small mutations make small changes.
//
//   byte 0       variable count n (0 to 255)
//   byte 1       bit 0: the save callback refuses every solution
//                bits 1-2: the hyperparameter text (see texts below)
//                bit 3: fail one host allocation during the call
//   bytes 2-3    which allocation fails: 1 + (little-endian value % 1024)
//   bytes 4-11   seed bytes 0 to 7 (the solver reads no others)
//   the rest     clauses, one byte per literal, 0 ending a clause:
//                1 is the literal 0, 2 and 3 are +(n + 1) and -(n + 1)
//                (both out of range), and any b >= 4 names variable
//                ((b >> 1) - 2) % n + 1, negated when b is odd
//
// A missing header byte reads as 0, and a last clause without its 0 is
// kept.  The seed-corpus writer encodes known-answer instances with the
// same layout, so the two sides live here together.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace zoq_fuzz {

inline constexpr std::size_t header_size = 12;
inline constexpr std::uint64_t max_encodable_variable = 126;

// Absent, empty object, a nested object with a repeated key, and text that
// does not parse.
inline const std::array<std::optional<std::string>, 4> texts = {
    std::nullopt, std::string("{}"), std::string("{\"a\":[1,{\"b\":null}],\"a\":2}"),
    std::string("{\"a\":")};

struct plugin_call {
    std::uint64_t num_variables = 0;
    std::vector<std::vector<std::int32_t>> clauses;
    std::array<std::uint8_t, 32> seed{};
    bool refuse_saves = false;
    unsigned text_choice = 0;               // index into texts
    std::uint64_t fail_nth_allocation = 0;  // 0: none
};

inline plugin_call decode(const std::uint8_t *data, std::size_t size) {
    const auto at = [&](std::size_t i) -> std::uint8_t { return i < size ? data[i] : 0; };
    plugin_call call;
    call.num_variables = at(0);
    const std::uint8_t flags = at(1);
    call.refuse_saves = (flags & 1) != 0;
    call.text_choice = (flags >> 1) & 3;
    if ((flags & 8) != 0) call.fail_nth_allocation = 1 + (at(2) | at(3) << 8) % 1024;
    for (std::size_t i = 0; i < 8; ++i) call.seed[i] = at(4 + i);

    const auto n = static_cast<std::int32_t>(call.num_variables);
    std::vector<std::int32_t> clause;
    bool open = false;
    for (std::size_t i = header_size; i < size; ++i) {
        const std::uint8_t b = data[i];
        if (b == 0) {
            call.clauses.push_back(std::move(clause));
            clause.clear();
            open = false;
            continue;
        }
        open = true;
        if (b == 1) {
            clause.push_back(0);
        } else if (b < 4) {
            clause.push_back(b == 2 ? n + 1 : -(n + 1));
        } else {
            const std::int32_t variable = n == 0 ? 1 : ((b >> 1) - 2) % n + 1;
            clause.push_back((b & 1) != 0 ? -variable : variable);
        }
    }
    if (open) call.clauses.push_back(std::move(clause));
    return call;
}

// The bytes that decode to `call`, or nothing when it names a variable the
// layout cannot (above max_encodable_variable or beyond n), or a seed byte
// past the eighth.
inline std::optional<std::vector<std::uint8_t>> encode(const plugin_call &call) {
    if (call.num_variables > 255 || call.fail_nth_allocation > 1024) return std::nullopt;
    for (std::size_t i = 8; i < call.seed.size(); ++i)
        if (call.seed[i] != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(header_size, 0);
    bytes[0] = static_cast<std::uint8_t>(call.num_variables);
    bytes[1] = static_cast<std::uint8_t>((call.refuse_saves ? 1 : 0) | (call.text_choice & 3) << 1 |
                                         (call.fail_nth_allocation != 0 ? 8 : 0));
    if (call.fail_nth_allocation != 0) {
        bytes[2] = static_cast<std::uint8_t>((call.fail_nth_allocation - 1) & 0xff);
        bytes[3] = static_cast<std::uint8_t>((call.fail_nth_allocation - 1) >> 8);
    }
    for (std::size_t i = 0; i < 8; ++i) bytes[4 + i] = call.seed[i];
    for (const auto &clause : call.clauses) {
        for (const std::int32_t literal : clause) {
            const auto variable =
                static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(literal)));
            if (variable == 0 || variable > call.num_variables || variable > max_encodable_variable)
                return std::nullopt;
            bytes.push_back(static_cast<std::uint8_t>((variable + 1) << 1 | (literal < 0 ? 1 : 0)));
        }
        bytes.push_back(0);
    }
    return bytes;
}

}  // namespace zoq_fuzz
