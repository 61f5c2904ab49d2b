/*
 * Turns the texts of the --sweep options into the points of a grid. Each text is split into a key
 * and its values, and the number of points is checked while the keys are gathered, before a point
 * is built. The product is then walked with one index per key, each point setting its values in a
 * fresh copy of the base object, so nothing carries over from the point before. Without a sweep
 * the result is a single point with an empty name and the base object alone.
 */
#include "evaluation/hyperparameter_grid.h"

#include <algorithm>

#include "library/input_error.h"
#include "library/text_forms.h"

namespace zoq_evaluation {
namespace {

using zoq_host::input_error;

// The two vectors run in parallel: one index gives a value's spelling, used in the point's name,
// and its JSON form.
struct swept_key {
    std::string key;
    std::vector<std::string> texts;  // as written
    std::vector<nlohmann::ordered_json> values;
};

// Arrays, objects and quoted strings stay plain text, quotes included: 1.8 becomes a number, but
// [1] the string of those three characters.
nlohmann::ordered_json value_of(const std::string &text) {
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!parsed.is_discarded() && !parsed.is_structured() && !parsed.is_string()) return parsed;
    return text;
}

swept_key parse_sweep(const std::string &text) {
    const auto bad = [&](const std::string &detail) {
        return input_error("invalid --sweep '" + zoq_host::escaped(text) + "': " + detail);
    };
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) throw bad("expected KEY=VALUE,VALUE...");
    swept_key made;
    made.key = text.substr(0, equals);
    if (made.key.find_first_of(",/") != std::string::npos) throw bad("a key holds no ',' or '/'");
    for (std::size_t start = equals + 1;;) {
        // The end of the text counts as a last comma, so both "cb=" and "cb=1," reach the empty
        // value check below.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string value = text.substr(start, comma - start);
        if (value.empty()) throw bad("an empty value");
        if (value.find('/') != std::string::npos || value.find('\0') != std::string::npos)
            throw bad("a value names a results file, so it holds no '/'");
        // Values are compared as spelled: 1 and 1.0 count as two values and give points of
        // different names.
        if (std::find(made.texts.begin(), made.texts.end(), value) != made.texts.end())
            throw bad("the value " + zoq_host::escaped(value) + " twice");
        made.texts.push_back(value);
        made.values.push_back(value_of(value));
        if (comma == text.size()) break;
        start = comma + 1;
    }
    return made;
}

}  // namespace

std::vector<grid_point> sweep_grid(const std::vector<std::string> &sweeps,
                                   const std::optional<std::string> &base) {
    std::vector<swept_key> keys;
    std::uint64_t points = 1;
    for (const std::string &text : sweeps) {
        swept_key key = parse_sweep(text);
        for (const swept_key &other : keys)
            if (other.key == key.key)
                throw input_error("--sweep gives the key " + zoq_host::escaped(key.key) +
                                  " twice: one --sweep per key");
        points *= key.values.size();
        // Checked after each key, while the product is still small, since a product taken over all
        // keys first could wrap around.
        if (points > max_grid_points)
            throw input_error("a --sweep grid has at most " + std::to_string(max_grid_points) +
                              " points");
        keys.push_back(std::move(key));
    }
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (base) {
        object = nlohmann::ordered_json::parse(*base, nullptr, false);
        if (object.is_discarded() || !object.is_object())
            throw input_error(
                "--sweep sets keys of the --hyperparameters object, which is not a JSON object");
    }

    std::vector<grid_point> grid;
    std::vector<std::size_t> at(keys.size(), 0);
    for (std::uint64_t made = 0; made < points; ++made) {
        grid_point point;
        point.values = nlohmann::ordered_json::object();
        nlohmann::ordered_json hyperparameters = object;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            point.name += (k == 0 ? "" : ",") + keys[k].key + "=" + keys[k].texts[at[k]];
            point.values[keys[k].key] = keys[k].values[at[k]];
            hyperparameters[keys[k].key] = keys[k].values[at[k]];
        }
        point.hyperparameters = hyperparameters.dump();
        grid.push_back(std::move(point));
        // The last key moves fastest.
        for (std::size_t k = keys.size(); k-- > 0;) {
            // With three and two values the indices run 00, 01, 10, 11, 20, 21: an index that
            // reaches its end returns to 0 and carries into the key before it.
            if (++at[k] < keys[k].values.size()) break;
            at[k] = 0;
        }
    }
    return grid;
}

}  // namespace zoq_evaluation
