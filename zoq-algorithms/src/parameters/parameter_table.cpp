/*
 * Checks a JSON object against a table of rows, stores its values through the rows' setters, and
 * prints the same table as help. For each member, read_parameters finds the row with that key,
 * lets a member_reader convert and check the value, and only then calls the row's set. The first
 * refusal ends the reading with its reason in the caller's message buffer. Refusals and help share
 * add_range, so both state a row's range in the same words.
 */
#include "parameters/parameter_table.h"

#include <cstring>

#include "json/number.h"
#include "parameters/message_text.h"

namespace zoq_algorithms::parameters {

namespace {

using zoq::json::kind;

// How much of a key, and of a number's text, a message shows.
constexpr std::uint64_t key_shown = 64;
constexpr std::uint64_t number_shown = 40;

const char *kind_name(kind which) noexcept {
    switch (which) {
        case kind::null: return "null";
        case kind::boolean: return "a boolean";
        case kind::number: return "a number";
        case kind::string: return "a string";
        case kind::array: return "an array";
        case kind::object: return "an object";
    }
    return "a value";
}

// The lengths are compared first, which keeps memcmp inside both texts and stops a key that merely
// begins with the row's name from matching it.
bool same_bytes(const zoq::vec<std::uint8_t> &bytes, const char *text) noexcept {
    const std::uint64_t length = std::strlen(text);
    return bytes.size() == length && std::memcmp(bytes.data(), text, length) == 0;
}

// "[MIN, MAX]" of a real or whole row, or the quoted names of a choice:
// "a" or "b", or "a", "b" or "c".
void add_range(message_text &text, const parameter_row &row) {
    switch (row.type) {
        case parameter_type::real:
            text.add("[").add_real(row.min.real).add(", ").add_real(row.max.real).add("]");
            return;
        case parameter_type::whole:
            text.add("[").add_whole(row.min.whole).add(", ").add_whole(row.max.whole).add("]");
            return;
        case parameter_type::choice:
            for (std::uint8_t i = 0; i < row.choice_count; ++i) {
                // With three names, i = 1 is preceded by a comma and i = 2, the last, by " or ".
                if (i != 0) text.add(i + 1 == row.choice_count ? " or " : ", ");
                text.add("\"").add(row.choices[i]).add("\"");
            }
            return;
    }
}

void add_type_and_range(message_text &text, const parameter_row &row) {
    if (row.type == parameter_type::real) text.add("number in ");
    if (row.type == parameter_type::whole) text.add("whole number in ");
    add_range(text, row);
}

void add_default(message_text &text, const parameter_row &row) {
    switch (row.type) {
        case parameter_type::real: text.add_real(row.fallback.real); return;
        case parameter_type::whole: text.add_whole(row.fallback.whole); return;
        case parameter_type::choice:
            text.add("\"").add(row.choices[row.fallback.choice]).add("\"");
            return;
    }
}

// Turns one member into a value or into the message that refuses it. The refusing methods return
// false so that a caller can return their result directly. It keeps a reference to the member and
// a pointer to the caller's buffer, so both must outlive it.
class member_reader {
public:
    member_reader(const zoq::json::member &member, char *message) noexcept
        : member_(member), message_(message) {}

    // Reads the member for `row` into `value`; false once refused.
    bool read(const parameter_row &row, parameter_value &value) {
        const zoq::json::value &item = member_.item;
        switch (row.type) {
            case parameter_type::real: {
                if (item.kind() != kind::number) return refuse_kind("a number");
                // + 0.0 makes -0 the 0 it is.
                value.real = zoq::json::nearest_double(item) + 0.0;
                // Written as a negated test so that a NaN, for which both comparisons are false,
                // is refused as well.
                if (!(value.real >= row.min.real && value.real <= row.max.real))
                    return refuse_value(row, "is out of range", "");
                return true;
            }
            case parameter_type::whole: {
                if (item.kind() != kind::number) return refuse_kind("a whole number");
                const zoq::json::whole_number whole = zoq::json::whole_value(item);
                if (!whole.whole)
                    return refuse_value(row, "is not a whole number", "whole numbers in ");
                // The magnitude is unsigned, so the sign and an excess over 64 bits have to be
                // tested by their flags; by magnitude alone, -5 could pass for 5 in [1, 10].
                if (whole.negative || whole.above_64_bits || whole.magnitude < row.min.whole ||
                    whole.magnitude > row.max.whole)
                    return refuse_value(row, "is out of range", "");
                value.whole = whole.magnitude;
                return true;
            }
            case parameter_type::choice: {
                if (item.kind() != kind::string) return refuse_kind("a string");
                for (std::uint8_t i = 0; i < row.choice_count; ++i) {
                    if (same_bytes(item.string_bytes(), row.choices[i])) {
                        // The index is what the row's setter casts to the field's enum, so the
                        // order of the names decides the meaning.
                        value.choice = i;
                        return true;
                    }
                }
                message_text text = start();
                text.add(" takes ");
                add_range(text, row);
                return false;
            }
        }
        return false;
    }

    bool refuse_repeated() {
        start().add(" is given more than once");
        return false;
    }

    bool refuse_unknown(std::span<const parameter_row> table, const char *plugin) {
        message_text text = start();
        text.add(" is not a hyperparameter of ").add(plugin).add(" (its keys: ");
        // In key order, as the object lists its members.
        const char *previous = nullptr;
        // Each pass picks the smallest key above the previous one, which sorts the list without
        // storage: rows steps, noise, rate come out as noise, rate, steps. The table's keys must
        // be distinct, because a pass steps over equal keys together and a later one would then
        // end with next still null.
        for (std::uint64_t listed = 0; listed < table.size(); ++listed) {
            const char *next = nullptr;
            for (const parameter_row &row : table)
                if ((previous == nullptr || std::strcmp(row.key, previous) > 0) &&
                    (next == nullptr || std::strcmp(row.key, next) < 0))
                    next = row.key;
            text.add(listed != 0 ? ", " : "").add(next);
            previous = next;
        }
        text.add(")");
        return false;
    }

private:
    // "hyperparameter KEY", the key quoted and escaped.
    message_text start() {
        // Starts again at the front of the buffer. The returned object carries the position
        // reached, so the caller's pieces follow the key directly.
        message_text text(message_, message_capacity);
        text.add("hyperparameter ").add_key(member_.key.data(), member_.key.size(), key_shown);
        return text;
    }

    bool refuse_kind(const char *wanted) {
        start().add(": expected ").add(wanted).add(", got ").add(kind_name(member_.item.kind()));
        return false;
    }

    // "KEY: TEXT WHAT (takes RANGE)", with the number as it was written.
    bool refuse_value(const parameter_row &row, const char *what, const char *takes) {
        // Valid only for a member already known to be a number, which read checks before it gets
        // here. JSON numbers are ASCII, so cutting the text at number_shown bytes splits no
        // character.
        const zoq::vec<std::uint8_t> &number = member_.item.number_text();
        message_text text = start();
        text.add(": ")
            .add(number.data(), number.size() > number_shown ? number_shown : number.size())
            .add(number.size() > number_shown ? "... " : " ")
            .add(what)
            .add(" (takes ")
            .add(takes);
        add_range(text, row);
        text.add(")");
        return false;
    }

    const zoq::json::member &member_;
    char *message_;
};

}  // namespace

bool read_parameters(std::span<const parameter_row> table, const char *plugin,
                     const zoq::json::object *hyperparameters, void *parameters, char *message) {
    message[0] = '\0';
    if (hyperparameters == nullptr) return true;
    for (const zoq::json::member &member : *hyperparameters) {
        member_reader reader(member, message);
        // Tested before the lookup, so a repeated key is refused as repeated even when no row has
        // it.
        if (member.repeated()) return reader.refuse_repeated();
        const parameter_row *found = nullptr;
        for (const parameter_row &row : table) {
            if (same_bytes(member.key, row.key)) {
                found = &row;
                break;
            }
        }
        if (found == nullptr) return reader.refuse_unknown(table, plugin);
        // Holds nothing until read fills the union member of the row's type, the same one that set
        // then takes out.
        parameter_value value;
        if (!reader.read(*found, value)) return false;
        // Takes effect at once: if a later member is refused, the fields set by earlier ones keep
        // their new values, so after false the parameters may be partly updated.
        found->set(parameters, value);
    }
    return true;
}

bool write_parameter_help(std::span<const parameter_row> table, bool (*write)(const char *text)) {
    for (const parameter_row &row : table) {
        char line[message_capacity];
        // A row's two lines must fit in this buffer together; a help text too long for the room
        // left would be dropped whole, and the final newline with it. A real row begins like "
        // noise  (number in [0, 1]; default 0.5)".
        message_text text(line, sizeof line);
        text.add("  ").add(row.key).add("  (");
        add_type_and_range(text, row);
        text.add("; default ");
        add_default(text, row);
        text.add(")\n      ").add(row.help).add("\n");
        if (!write(line)) return false;
    }
    return true;
}

}  // namespace zoq_algorithms::parameters
