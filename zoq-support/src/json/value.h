// JSON values as the hyperparameter reader builds them.
//
// An object is an ordered map: members sorted by byte-wise key comparison,
// one member per key (a key read again replaces the earlier value, which is
// released when the object is complete); the member remembers that its key
// was repeated, for a reader that refuses repeated keys.  Strings and keys
// hold their decoded UTF-8 bytes; a number keeps its source text, already
// checked against the JSON grammar, so no magnitude or precision can make
// reading it fail (json/number.h says what it is worth).
//
// A value is a tagged union of 32 bytes; the flag of a repeated key sits in
// the bytes between the tag and the payload.  Nesting is bounded by the reader's
// depth budget, so the recursive release of a deep value stays shallow.
#pragma once

#include <cstdint>

#include "containers/vec.h"

namespace zoq::json {

enum class kind : std::uint8_t { null, boolean, number, string, array, object };

class value;
struct member;

class object {
public:
    object() noexcept = default;
    object(object &&) noexcept = default;
    object &operator=(object &&) noexcept = default;

    // Number of members.
    std::uint64_t size() const noexcept { return members_.size(); }
    // The value stored under `key`, or null when there is none.
    const value *find(const std::uint8_t *key, std::uint64_t key_length) const;

    // Members in key order.
    const member *begin() const noexcept;
    const member *end() const noexcept;
    // The first member in key order whose key the text gave more than once,
    // or null.
    const member *first_repeated() const noexcept;

    // The object of members read in this order: sorted by key, and of the
    // members that share a key only the last one read is kept (the others
    // are released here).  O(n log n) whatever the order of the keys:
    // inserting them one by one into the sorted members would cost O(n^2)
    // moves for keys that arrive in descending order.
    static object from_read_order(vec<member> read);

private:
    // Where `key` is or would go in key order, and whether it is there.
    struct key_slot {
        std::uint64_t at;
        bool found;
    };
    key_slot slot_of(const std::uint8_t *key, std::uint64_t key_length) const;

    vec<member> members_;
};

class value {
public:
    value() noexcept : kind_(kind::null) {}
    static value make_boolean(bool truth) noexcept;
    static value make_number(vec<std::uint8_t> text) noexcept;
    static value make_string(vec<std::uint8_t> bytes) noexcept;
    static value make_array(vec<value> items) noexcept;
    static value make_object(object members) noexcept;

    value(value &&other) noexcept;
    value &operator=(value &&other) noexcept;
    value(const value &) = delete;
    value &operator=(const value &) = delete;
    ~value() { release(); }

    json::kind kind() const noexcept { return kind_; }

    // Typed access; asking for the wrong kind faults.
    bool as_boolean() const;
    // A number's source text, e.g. "-1.5e3".
    const vec<std::uint8_t> &number_text() const;
    const vec<std::uint8_t> &string_bytes() const;
    const vec<value> &array_items() const;
    const object &object_members() const;

private:
    explicit value(json::kind kind) noexcept : kind_(kind) {}
    void release() noexcept;
    void take(value &other) noexcept;
    [[noreturn]] void raise_wrong_kind(json::kind wanted) const;

    friend struct member;
    friend class object;

    json::kind kind_;
    // Whether the key of the object's member that holds this value was read
    // more than once (member::repeated).  Only object::from_read_order sets
    // it, on the members it keeps, after their last move; other values leave
    // it unset, and moving a value does not carry it, so that values cost
    // nothing more to make and move for it.
    bool repeated_key_;
    union {
        bool boolean_;
        vec<std::uint8_t> text_;  // number or string
        vec<value> items_;
        object members_;
    };
};

struct member {
    vec<std::uint8_t> key;
    value item;

    // Whether the text gave `key` more than once; `item` is the value given
    // last.
    bool repeated() const noexcept { return item.repeated_key_; }
};

inline const member *object::begin() const noexcept { return members_.begin(); }
inline const member *object::end() const noexcept { return members_.end(); }

}  // namespace zoq::json
