// A plug-in's parameters as one table: each row gives a key, its type and
// range, its default, one line of help and the field it sets.  From the
// table come the reading of the hyperparameter object, every message that
// refuses it, and the parameters' part of the plug-in's help text; the
// parameters struct takes its defaults from the same rows (default_of).
//
//   struct my_parameters {
//       double noise = parameters::default_of<&my_parameters::noise>(table);
//       static constexpr parameters::parameter_row table[] = {
//           parameters::real_parameter<&my_parameters::noise>("noise", 0.0, 1.0, 0.5,
//                                                             "the walk's noise"),
//       };
//   };
//
// The rows are type-erased (a setter per row), so one reader serves every
// plug-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "json/value.h"

namespace zoq_algorithms::parameters {

enum class parameter_type : std::uint8_t {
    real,   // a JSON number, read as the nearest double
    whole,  // a JSON number whose value is a whole number, read exactly
    choice  // a JSON string, one of the row's names
};

// One value read for a row, in the member of its type.
union parameter_value {
    double real;
    std::uint64_t whole;
    std::uint8_t choice;
};

struct parameter_row {
    const char *key;
    parameter_type type;
    // The range, both ends included (real and whole rows).
    parameter_value min, max;
    parameter_value fallback;  // the default
    // The names a choice takes, in the order of the field's enumerators.
    const char *const *choices;
    std::uint8_t choice_count;
    const char *help;  // one line, without a full stop
    void (*set)(void *parameters, parameter_value value);
};

namespace detail {

template <typename Pointer>
struct field_of;
template <typename Owner, typename Field>
struct field_of<Field Owner::*> {
    using owner = Owner;
    using type = Field;
};

template <auto Field>
using owner_t = typename field_of<decltype(Field)>::owner;
template <auto Field>
using field_t = typename field_of<decltype(Field)>::type;

template <auto Field>
void set_real(void *parameters, parameter_value value) {
    static_cast<owner_t<Field> *>(parameters)->*Field = value.real;
}
template <auto Field>
void set_whole(void *parameters, parameter_value value) {
    static_cast<owner_t<Field> *>(parameters)->*Field = value.whole;
}
template <auto Field>
void set_choice(void *parameters, parameter_value value) {
    static_cast<owner_t<Field> *>(parameters)->*Field = static_cast<field_t<Field>>(value.choice);
}

}  // namespace detail

template <auto Field>
    requires std::is_same_v<detail::field_t<Field>, double>
constexpr parameter_row real_parameter(const char *key, double min, double max, double fallback,
                                       const char *help) {
    parameter_row row{key,  parameter_type::real,    {}, {}, {}, nullptr, 0,
                      help, &detail::set_real<Field>};
    row.min.real = min;
    row.max.real = max;
    row.fallback.real = fallback;
    return row;
}

template <auto Field>
    requires std::is_same_v<detail::field_t<Field>, std::uint64_t>
constexpr parameter_row whole_parameter(const char *key, std::uint64_t min, std::uint64_t max,
                                        std::uint64_t fallback, const char *help) {
    parameter_row row{key,  parameter_type::whole,    {}, {}, {}, nullptr, 0,
                      help, &detail::set_whole<Field>};
    row.min.whole = min;
    row.max.whole = max;
    row.fallback.whole = fallback;
    return row;
}

// `names[i]` selects the field's enumerator of value i; the default is
// names[fallback].
template <auto Field, std::size_t count>
    requires std::is_enum_v<detail::field_t<Field>> && (count >= 2 && count < 256)
constexpr parameter_row choice_parameter(const char *const (&names)[count], const char *key,
                                         std::uint8_t fallback, const char *help) {
    parameter_row row{key,  parameter_type::choice,    {}, {}, {}, names, count,
                      help, &detail::set_choice<Field>};
    row.fallback.choice = fallback;
    return row;
}

// The default of the field `Field` as its table gives it.
template <auto Field, std::size_t rows>
consteval detail::field_t<Field> default_of(const parameter_row (&table)[rows]) {
    for (const parameter_row &row : table) {
        if constexpr (std::is_enum_v<detail::field_t<Field>>) {
            if (row.set == &detail::set_choice<Field>)
                return static_cast<detail::field_t<Field>>(row.fallback.choice);
        } else if constexpr (std::is_same_v<detail::field_t<Field>, double>) {
            if (row.set == &detail::set_real<Field>) return row.fallback.real;
        } else {
            if (row.set == &detail::set_whole<Field>) return row.fallback.whole;
        }
    }
    throw "the field has no row in its table";  // fails the compilation
}

// Room for any message of the reader: the longest key it names is shown
// whole (at most 64 bytes of it, each escaped in at most 6 bytes).
inline constexpr std::uint64_t message_capacity = 1024;

// Sets the fields of `parameters` from the members of `hyperparameters`
// (null: none given).  Returns true, or false with `message` (of
// message_capacity bytes, NUL-terminated) saying why the object is refused:
// a key given more than once, a key that no row has (`plugin` names whose),
// a value of another JSON type, out of its range, not whole, or not one of
// its names.  The first member in key order that is refused is named.
// Never faults on what the object holds.
bool read_parameters(std::span<const parameter_row> table, const char *plugin,
                     const zoq::json::object *hyperparameters, void *parameters, char *message);

// The rows as the help text lists them, for each row two lines:
//   "  KEY  (TYPE AND RANGE; default DEFAULT)"
//   "      HELP"
// Writes through `write` (which returns false when the output fails) and
// returns false as soon as a write fails.
bool write_parameter_help(std::span<const parameter_row> table, bool (*write)(const char *text));

}  // namespace zoq_algorithms::parameters
