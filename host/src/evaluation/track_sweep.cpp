/*
 * Turns a track text, in which one value may be a range, into the list of concrete tracks it
 * stands for. parse_track_sweep cuts the text at its commas and keeps everything but the range as
 * a template. It then inserts each value of the range into that template and leaves the checking
 * of the finished text to parse_track. A text without a range takes the same path and gives a
 * single track.
 */
#include "track_sweep.h"

#include <string_view>

#include "library/input_error.h"
#include "library/number_text.h"
#include "library/text_forms.h"

namespace zoq_evaluation {
namespace {

struct value_range {
    std::uint64_t first = 0, last = 0, step = 1;
};

[[noreturn]] void range_failure(const std::string &text, const std::string &detail) {
    throw zoq_host::input_error("invalid track '" + text + "': " + detail);
}

value_range parse_range(const std::string &text, std::string_view key, std::string_view value) {
    // The caller passes only values that contain a colon, so first_colon is a real position. With
    // just one colon, second_colon is npos and the value is refused before the substr calls rely
    // on it.
    const std::size_t first_colon = value.find(':');
    const std::size_t second_colon = value.find(':', first_colon + 1);
    const std::string where = "the range '" + std::string(value) + "' of " + std::string(key);
    if (second_colon == std::string_view::npos ||
        value.find(':', second_colon + 1) != std::string_view::npos)
        range_failure(text, where + " is not FIRST:LAST:STEP");
    const auto first = zoq_host::number_of<std::uint64_t>(value.substr(0, first_colon));
    const auto last = zoq_host::number_of<std::uint64_t>(
        value.substr(first_colon + 1, second_colon - first_colon - 1));
    const auto step = zoq_host::number_of<std::uint64_t>(value.substr(second_colon + 1));
    if (!first || !last || !step)
        range_failure(text, where + " needs three unsigned decimal numbers");
    // This check and the next must precede the count below: the unsigned subtraction would wrap if
    // first were above last, and a step of 0 would divide by zero.
    if (*first > *last) range_failure(text, where + " starts above its end");
    if (*step == 0) range_failure(text, where + " has a step of 0");
    // Counted without the + 1, which wraps for 0:18446744073709551615:1.
    if ((*last - *first) / *step >= max_sweep_values)
        range_failure(text,
                      where + " has more than " + std::to_string(max_sweep_values) + " values");
    return {*first, *last, *step};
}

}  // namespace

// Any key other than num_variables yields the ratio, so callers must pass one of the two known
// keys.
std::uint64_t swept_value(const zoq_challenges::satisfiability::Track &track,
                          const std::string &key) {
    return key == "num_variables" ? track.num_variables : track.clause_ratio_permille;
}

track_sweep parse_track_sweep(const std::string &text) {
    // Split off the one value written as a range; the rest, with each of
    // the range's values put back in, is an ordinary track text.
    std::string_view rest = text;
    std::string plain;
    std::optional<std::string> swept_key;
    std::size_t value_place = 0;  // where each of the range's values goes in `plain`
    value_range range;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        const std::size_t equals = pair.find('=');
        const std::string_view value =
            equals == std::string_view::npos ? "" : pair.substr(equals + 1);
        // A colon counts only after an '=', so equals is a real position in this branch; a pair
        // without '=' is copied as it stands and left to parse_track.
        if (value.find(':') != std::string_view::npos) {
            const std::string key(pair.substr(0, equals));
            if (swept_key) range_failure(text, "only one value may be a range");
            if (key != "num_variables" && key != "clause_ratio_permille")
                range_failure(text, "unknown key '" + key + "'");
            range = parse_range(text, key, value);
            swept_key = key;
            // For num_variables=100:220:50,clause_ratio_permille=4200 the template becomes
            // num_variables=,clause_ratio_permille=4200 and value_place is 14, just after the '='.
            plain += key + "=";
            value_place = plain.size();
        } else {
            plain += std::string(pair);
        }
        if (comma == std::string_view::npos) break;
        plain += ',';
        rest = rest.substr(comma + 1);
    }

    track_sweep sweep;
    sweep.swept_key = swept_key;
    const auto track_with = [&](std::uint64_t value) {
        std::string concrete = plain;
        if (swept_key) concrete.insert(value_place, std::to_string(value));
        // A value the track form refuses (a ratio beyond 32 bits) is named
        // in the message, in the concrete track it would make.
        return zoq_host::parse_track(concrete);
    };
    // The loop compares the distance left with the step before adding, so value cannot wrap near
    // the 64-bit limit. 100:220:50 gives 100, 150 and 200, then stops because only 20 is left.
    // Without a range, the default value 0 is ignored and one pass is made.
    for (std::uint64_t value = range.first;; value += range.step) {
        sweep.tracks.push_back(track_with(value));
        if (!swept_key || range.last - value < range.step) break;
    }
    // The value that is not swept is the same in all the tracks, so the first can supply it. The
    // text is rebuilt in a fixed key order, whatever order the input used.
    const auto &first = sweep.tracks.front();
    const auto field = [&](const std::string &key) {
        if (swept_key == key)
            return std::to_string(range.first) + ":" + std::to_string(range.last) + ":" +
                   std::to_string(range.step);
        return std::to_string(swept_value(first, key));
    };
    sweep.text = "num_variables=" + field("num_variables") +
                 ",clause_ratio_permille=" + field("clause_ratio_permille");
    return sweep;
}

}  // namespace zoq_evaluation
