/*
 * Implements a tagged-union JSON value and the key-sorted object that holds such values. Members
 * arrive in the order they were read; from_read_order sorts them, drops superseded duplicates and
 * marks the survivors, and key lookup by binary search depends on that order. A value's tag
 * decides which union member is alive, so the factories set the tag before constructing the
 * payload, and moving, releasing and typed access all consult it first.
 */
#include "json/value.h"

#include <algorithm>

#include <cstring>
#include <new>
#include <utility>

#include "fault.h"

namespace zoq::json {

namespace {

// Byte-wise order: the first differing byte decides, else the shorter key
// comes first.
int compare_keys(const std::uint8_t *left, std::uint64_t left_length, const std::uint8_t *right,
                 std::uint64_t right_length) noexcept {
    std::uint64_t common = left_length < right_length ? left_length : right_length;
    // memcmp needs valid pointers even for a length of zero, so an empty key skips the call and
    // the lengths decide alone.
    int order = common == 0 ? 0 : std::memcmp(left, right, common);
    if (order != 0) return order;
    return left_length < right_length ? -1 : left_length > right_length ? 1 : 0;
}

const char *kind_name(kind which) noexcept {
    switch (which) {
        case kind::null: return "null";
        case kind::boolean: return "boolean";
        case kind::number: return "number";
        case kind::string: return "string";
        case kind::array: return "array";
        case kind::object: return "object";
    }
    return "value";
}

// First member whose key is not less than `key`.
std::uint64_t lower_bound(const member *members, std::uint64_t count, const std::uint8_t *key,
                          std::uint64_t key_length) noexcept {
    // Members before `low` are less than the key, and those from `high` on are not. With keys a,
    // c, e and the key d, the probe of c moves `low` to 2, the probe of e moves `high` to 2, and 2
    // is returned. The result equals `count` when every member is less.
    std::uint64_t low = 0, high = count;
    while (low < high) {
        std::uint64_t middle = low + (high - low) / 2;
        const vec<std::uint8_t> &probe = members[middle].key;
        if (compare_keys(probe.data(), probe.size(), key, key_length) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

}  // namespace

// ---------------------------------------------------------------------------
// object

const value *object::find(const std::uint8_t *key, std::uint64_t key_length) const {
    // The result points into this object's own storage, so it must not outlive that storage.
    const key_slot slot = slot_of(key, key_length);
    return slot.found ? &members_.data()[slot.at].item : nullptr;
}

object object::from_read_order(vec<member> read) {
    object built;
    const std::uint64_t count = read.size();
    // With no possible duplicate the vector is taken over whole. The flag still has to be written,
    // because constructing a value leaves it indeterminate and first_repeated reads it.
    if (count <= 1) {
        built.members_ = std::move(read);
        if (count == 1) built.members_.data()->item.repeated_key_ = false;
        return built;
    }
    member *members = read.data();
    // Sort positions, not members: ties are broken by the position, so the
    // last of a run of equal keys is the one read last.
    vec<std::uint64_t> order = vec<std::uint64_t>::with_capacity(count);
    for (std::uint64_t i = 0; i < count; ++i) order.push(i);
    // std::sort is not stable, hence the explicit tie-break. Keys b, a, b at positions 0, 1, 2
    // sort to 1, 0, 2.
    std::sort(
        order.data(), order.data() + count, [members](std::uint64_t left, std::uint64_t right) {
            const int by_key = compare_keys(members[left].key.data(), members[left].key.size(),
                                            members[right].key.data(), members[right].key.size());
            return by_key != 0 ? by_key < 0 : left < right;
        });
    const std::uint64_t *sorted = order.data();
    auto same_key = [members](std::uint64_t left, std::uint64_t right) {
        return compare_keys(members[left].key.data(), members[left].key.size(),
                            members[right].key.data(), members[right].key.size()) == 0;
    };
    // Counts the last entry of each run of equal keys, so that the result can be given its full
    // capacity before the first push.
    std::uint64_t distinct = 0;
    for (std::uint64_t i = 0; i < count; ++i)
        if (i + 1 == count || !same_key(sorted[i], sorted[i + 1])) ++distinct;
    built.members_ = vec<member>::with_capacity(distinct);
    // The flag goes on each member kept, where it stays: values do not
    // carry it when they move.
    bool repeated = false;
    // For the sorted positions 1, 0, 2 of keys b, a, b: position 1 is kept unflagged, 0 is skipped
    // and sets `repeated`, and 2 is kept flagged. Skipped members stay in `read` and are released
    // with it on return.
    for (std::uint64_t i = 0; i < count; ++i) {
        if (i + 1 == count || !same_key(sorted[i], sorted[i + 1])) {
            built.members_.push(std::move(members[sorted[i]]));
            built.members_.data()[built.members_.size() - 1].item.repeated_key_ = repeated;
            repeated = false;
        } else {
            repeated = true;
        }
    }
    return built;
}

const member *object::first_repeated() const noexcept {
    for (const member &entry : *this)
        if (entry.repeated()) return &entry;
    return nullptr;
}

object::key_slot object::slot_of(const std::uint8_t *key, std::uint64_t key_length) const {
    const member *members = members_.data();
    const std::uint64_t at = lower_bound(members, members_.size(), key, key_length);
    // The bound comes first: `at` equals the size when every key is less, or when there are no
    // members, and then there is no member to compare.
    const bool found =
        at < members_.size() &&
        compare_keys(members[at].key.data(), members[at].key.size(), key, key_length) == 0;
    return {at, found};
}

// ---------------------------------------------------------------------------
// value

value value::make_boolean(bool truth) noexcept {
    value made(kind::boolean);
    made.boolean_ = truth;
    return made;
}

value value::make_number(vec<std::uint8_t> text) noexcept {
    // The tag alone starts no payload, so the vector is constructed in place; assigning to it
    // would treat raw bytes as a live vector.
    value made(kind::number);
    ::new (static_cast<void *>(&made.text_)) vec<std::uint8_t>(std::move(text));
    return made;
}

value value::make_string(vec<std::uint8_t> bytes) noexcept {
    value made(kind::string);
    ::new (static_cast<void *>(&made.text_)) vec<std::uint8_t>(std::move(bytes));
    return made;
}

value value::make_array(vec<value> items) noexcept {
    value made(kind::array);
    ::new (static_cast<void *>(&made.items_)) vec<value>(std::move(items));
    return made;
}

value value::make_object(object members) noexcept {
    value made(kind::object);
    ::new (static_cast<void *>(&made.members_)) object(std::move(members));
    return made;
}

value::value(value &&other) noexcept : kind_(other.kind_) { take(other); }

value &value::operator=(value &&other) noexcept {
    // Without this test a self-assignment would destroy the payload and then move from it.
    if (this != &other) {
        // Must run while the old tag is still in place, since the tag selects the destructor; take
        // then needs the new one.
        release();
        kind_ = other.kind_;
        take(other);
    }
    return *this;
}

// Moves the payload of `other`, whose kind this value already carries; the
// source keeps its kind with an empty payload.
void value::take(value &other) noexcept {
    // No payload is alive in this value here, so each case constructs instead of assigning. The
    // source's emptied payload is still a live object, which its own destructor ends.
    switch (kind_) {
        case kind::null: break;
        case kind::boolean: boolean_ = other.boolean_; break;
        case kind::number:
        case kind::string:
            ::new (static_cast<void *>(&text_)) vec<std::uint8_t>(std::move(other.text_));
            break;
        case kind::array:
            ::new (static_cast<void *>(&items_)) vec<value>(std::move(other.items_));
            break;
        case kind::object:
            ::new (static_cast<void *>(&members_)) object(std::move(other.members_));
            break;
    }
}

void value::release() noexcept {
    // The tag is left unchanged, so afterwards the value must be given a new payload or cease to
    // exist; a second release would destroy the payload twice.
    switch (kind_) {
        case kind::null:
        case kind::boolean: break;
        case kind::number:
        case kind::string: text_.~vec(); break;
        case kind::array: items_.~vec(); break;
        case kind::object: members_.~object(); break;
    }
}

void value::raise_wrong_kind(json::kind wanted) const {
    // The reported place is this line, whichever accessor failed; the two kind names tell the
    // cases apart.
    raise_fault_format(std::source_location::current(), "JSON value is %s, not %s",
                       kind_name(kind_), kind_name(wanted));
}

bool value::as_boolean() const {
    if (kind_ != kind::boolean) raise_wrong_kind(kind::boolean);
    return boolean_;
}

const vec<std::uint8_t> &value::number_text() const {
    // Numbers and strings share `text_`, so only the tag distinguishes the number 12 from the
    // string "12".
    if (kind_ != kind::number) raise_wrong_kind(kind::number);
    return text_;
}

const vec<std::uint8_t> &value::string_bytes() const {
    if (kind_ != kind::string) raise_wrong_kind(kind::string);
    return text_;
}

const vec<value> &value::array_items() const {
    if (kind_ != kind::array) raise_wrong_kind(kind::array);
    return items_;
}

const object &value::object_members() const {
    if (kind_ != kind::object) raise_wrong_kind(kind::object);
    return members_;
}

}  // namespace zoq::json
