#include "satisfiability/sat_probsat/search_parameters.h"

#include <cstdio>
#include <cstring>

namespace zoq_algorithms::satisfiability::sat_probsat {

namespace {

using zoq::json::kind;

// A JSON number's text, already checked against the grammar by the reader:
// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
struct number_text {
    const std::uint8_t *begin;
    const std::uint8_t *end;
};

number_text text_of(const zoq::json::value &item) {
    const auto &text = item.number_text();
    return {text.data(), text.data() + text.size()};
}

// Whether the text is an integer written without fraction or exponent.
bool is_plain_integer(number_text text) {
    for (const std::uint8_t *at = text.begin; at != text.end; ++at)
        if (*at == '.' || *at == 'e' || *at == 'E') return false;
    return true;
}

// The value of a plain non-negative integer, saturating at max + 1 so that
// any larger text reads as out of range.
std::uint64_t integer_value(number_text text, std::uint64_t max) {
    std::uint64_t value = 0;
    for (const std::uint8_t *at = text.begin; at != text.end; ++at) {
        if (*at < '0' || *at > '9') continue;  // the sign, which the range check refuses
        value = value * 10 + (*at - '0');
        if (value > max) return max + 1;
    }
    return value;
}

// The value of the text as a double: up to 19 significant digits, scaled by
// the power of ten with multiplications and divisions alone, so that every
// target reads the same value.  Magnitudes beyond any range here read as 0 or
// as a value above every range.
double decimal_value(number_text text) {
    const std::uint8_t *at = text.begin;
    const bool negative = at != text.end && *at == '-';
    if (negative) ++at;
    std::uint64_t digits = 0;
    int significant = 0;
    std::int64_t exponent = 0;
    bool in_fraction = false;
    for (; at != text.end && *at != 'e' && *at != 'E'; ++at) {
        if (*at == '.') {
            in_fraction = true;
            continue;
        }
        const unsigned digit = *at - '0';
        if (significant < 19) {
            if (digits != 0 || digit != 0) ++significant;
            digits = digits * 10 + digit;
            if (in_fraction) --exponent;
        } else if (!in_fraction) {
            ++exponent;
        }
    }
    if (at != text.end) {
        ++at;
        bool exponent_negative = false;
        if (*at == '+' || *at == '-') exponent_negative = *at++ == '-';
        std::int64_t written = 0;
        for (; at != text.end; ++at)
            if (written < 100'000) written = written * 10 + (*at - '0');
        exponent += exponent_negative ? -written : written;
    }
    double value = static_cast<double>(digits);
    if (digits != 0) {
        if (exponent > 400) return negative ? -1e300 : 1e300;
        if (exponent < -400) return 0.0;
    }
    for (; exponent > 0; --exponent) value *= 10.0;
    for (; exponent < 0; ++exponent) value /= 10.0;
    return negative ? -value : value;
}

const char *kind_name(kind k) {
    switch (k) {
        case kind::null: return "null";
        case kind::boolean: return "a boolean";
        case kind::number: return "a number";
        case kind::string: return "a string";
        case kind::array: return "an array";
        case kind::object: return "an object";
    }
    return "?";
}

class reader {
public:
    explicit reader(parameter_reading &reading) noexcept : reading_(reading) {}

    // Reads one member; false once a message is written.
    bool read(const zoq::json::member &member) {
        key_ = member.key.data();
        key_length_ = static_cast<int>(member.key.size() > 64 ? 64 : member.key.size());
        search_parameters &p = reading_.parameters;
        if (is_key(member, "cb")) return read_real(member.item, cb_min, cb_max, "[0, 10]", p.cb);
        if (is_key(member, "eps"))
            return read_real(member.item, eps_min, eps_max, "[0.01, 100]", p.eps);
        if (is_key(member, "flips_per_variable"))
            return read_integer(member.item, flips_per_variable_min, flips_per_variable_max,
                                "[1, 1000000000]", p.flips_per_variable);
        if (is_key(member, "clause_pick")) return read_pick(member.item, p.pick);
        if (is_key(member, "decimation")) return read_decimation(member.item, p.decimation);
        if (is_key(member, "decimation_min_variables"))
            return read_integer(member.item, 0, decimation_min_variables_max, "[0, 2147483648]",
                                p.decimation_min_variables);
        if (is_key(member, "decimation_attempts"))
            return read_integer(member.item, decimation_attempts_min, decimation_attempts_max,
                                "[1, 1000]", p.decimation_attempts);
        if (is_key(member, "decimation_fraction"))
            return read_real(member.item, decimation_fraction_min, decimation_fraction_max,
                             "[0.001, 0.5]", p.decimation_fraction);
        if (is_key(member, "decimation_noise"))
            return read_real(member.item, decimation_noise_min, decimation_noise_max, "[0, 1]",
                             p.decimation_noise);
        if (is_key(member, "remainder_flips_per_variable"))
            return read_integer(member.item, flips_per_variable_min, flips_per_variable_max,
                                "[1, 1000000000]", p.remainder_flips_per_variable);
        return refuse(
            "is not a hyperparameter of sat_probsat (its keys: cb, clause_pick, decimation, "
            "decimation_attempts, decimation_fraction, decimation_min_variables, "
            "decimation_noise, eps, flips_per_variable, remainder_flips_per_variable)");
    }

private:
    static bool is_key(const zoq::json::member &member, const char *name) {
        const std::uint64_t length = std::strlen(name);
        return member.key.size() == length && std::memcmp(member.key.data(), name, length) == 0;
    }

    bool read_real(const zoq::json::value &item, double min, double max, const char *range,
                   double &out) {
        if (item.kind() != kind::number) return refuse_kind(item, "a number");
        const double value = decimal_value(text_of(item));
        if (!(value >= min && value <= max)) return refuse_value(item, range);
        out = value;
        return true;
    }

    bool read_integer(const zoq::json::value &item, std::uint64_t min, std::uint64_t max,
                      const char *range, std::uint64_t &out) {
        if (item.kind() != kind::number) return refuse_kind(item, "a whole number");
        const number_text text = text_of(item);
        if (!is_plain_integer(text)) return refuse_value(item, "whole numbers written in digits");
        const bool negative = text.begin != text.end && *text.begin == '-';
        const std::uint64_t value = integer_value(text, max);
        if (negative || value < min || value > max) return refuse_value(item, range);
        out = value;
        return true;
    }

    static bool is_string(const zoq::json::value &item, const char *name) {
        const auto &text = item.string_bytes();
        const std::uint64_t length = std::strlen(name);
        return text.size() == length && std::memcmp(text.data(), name, length) == 0;
    }

    bool read_decimation(const zoq::json::value &item, search_parameters::decimation_kind &out) {
        if (item.kind() != kind::string) return refuse_kind(item, "a string");
        if (is_string(item, "survey")) {
            out = search_parameters::decimation_kind::survey;
            return true;
        }
        if (is_string(item, "none")) {
            out = search_parameters::decimation_kind::none;
            return true;
        }
        return refuse("takes \"survey\" or \"none\"");
    }

    bool read_pick(const zoq::json::value &item, search_parameters::clause_pick &out) {
        if (item.kind() != kind::string) return refuse_kind(item, "a string");
        const auto is = [&](const char *name) { return is_string(item, name); };
        if (is("rotating")) {
            out = search_parameters::clause_pick::rotating;
            return true;
        }
        if (is("uniform")) {
            out = search_parameters::clause_pick::uniform;
            return true;
        }
        return refuse("takes \"rotating\" or \"uniform\"");
    }

    bool refuse_kind(const zoq::json::value &item, const char *wanted) {
        std::snprintf(reading_.message, sizeof reading_.message,
                      "hyperparameter \"%.*s\": expected %s, got %s", key_length_,
                      reinterpret_cast<const char *>(key_), wanted, kind_name(item.kind()));
        return false;
    }

    bool refuse_value(const zoq::json::value &item, const char *range) {
        const number_text text = text_of(item);
        const int length =
            static_cast<int>(text.end - text.begin > 40 ? 40 : text.end - text.begin);
        std::snprintf(reading_.message, sizeof reading_.message,
                      "hyperparameter \"%.*s\": %.*s is out of range (takes %s)", key_length_,
                      reinterpret_cast<const char *>(key_), length,
                      reinterpret_cast<const char *>(text.begin), range);
        return false;
    }

    bool refuse(const char *what) {
        std::snprintf(reading_.message, sizeof reading_.message, "hyperparameter \"%.*s\" %s",
                      key_length_, reinterpret_cast<const char *>(key_), what);
        return false;
    }

    parameter_reading &reading_;
    const std::uint8_t *key_ = nullptr;
    int key_length_ = 0;
};

}  // namespace

parameter_reading read_parameters(const zoq::json::object *hyperparameters) {
    parameter_reading reading;
    if (hyperparameters == nullptr) return reading;
    reader read(reading);
    for (const zoq::json::member &member : *hyperparameters)
        if (!read.read(member)) break;
    return reading;
}

}  // namespace zoq_algorithms::satisfiability::sat_probsat
