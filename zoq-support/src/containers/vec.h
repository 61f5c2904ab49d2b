// vec<T>: the module's growable array.
//
// Its layout is the list header that host and plug-in share (capacity, data,
// length), so a vec of literals is a clause and a vec of clauses is the
// clause list of a Challenge, without conversion.  Memory comes only from the
// host's entry points, with the element type's true size and alignment; an
// empty vec holds the dangling address equal to that alignment and owns no
// memory.  Checked access (operator[], back, pop) faults on a bad index;
// data() is for loops whose bounds were checked once up front.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <source_location>
#include <type_traits>
#include <utility>

#include "fault.h"
#include "memory/host_allocation.h"
#include "zoq/plugin_abi.h"

namespace zoq {

template <typename T>
class vec {
public:
    using value_type = T;

    vec() noexcept = default;

    static vec with_capacity(std::uint64_t capacity,
                             std::source_location where = std::source_location::current()) {
        vec result;
        result.reserve_exact(capacity, where);
        return result;
    }

    // `count` copies of `value`; zero-filled memory is requested for zeros.
    static vec filled(std::uint64_t count, const T &value,
                      std::source_location where = std::source_location::current())
        requires std::is_trivially_copyable_v<T>
    {
        vec result;
        if (count == 0) return result;
        std::uint64_t bytes = byte_size(count, where);
        if (is_all_zero_bytes(value)) {
            result.data_ = static_cast<T *>(memory::allocate_zeroed(bytes, alignof(T), where));
        } else {
            result.data_ = static_cast<T *>(memory::allocate(bytes, alignof(T), where));
            for (std::uint64_t i = 0; i < count; ++i) result.data_[i] = value;
        }
        result.capacity_ = count;
        result.length_ = count;
        return result;
    }

    vec(vec &&other) noexcept
        : capacity_(other.capacity_), data_(other.data_), length_(other.length_) {
        other.forget();
    }

    vec &operator=(vec &&other) noexcept {
        if (this != &other) {
            release();
            capacity_ = other.capacity_;
            data_ = other.data_;
            length_ = other.length_;
            other.forget();
        }
        return *this;
    }

    vec(const vec &) = delete;
    vec &operator=(const vec &) = delete;

    ~vec() { release(); }

    // An element-wise copy with capacity equal to the length.
    vec clone(std::source_location where = std::source_location::current()) const
        requires std::is_trivially_copyable_v<T>
    {
        vec copy = with_capacity(length_, where);
        if (length_ != 0) std::memcpy(copy.data_, data_, length_ * sizeof(T));
        copy.length_ = length_;
        return copy;
    }

    std::uint64_t size() const noexcept { return length_; }
    std::uint64_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return length_ == 0; }

    T *data() noexcept { return data_; }
    const T *data() const noexcept { return data_; }
    T *begin() noexcept { return data_; }
    T *end() noexcept { return data_ + length_; }
    const T *begin() const noexcept { return data_; }
    const T *end() const noexcept { return data_ + length_; }

    T &operator[](std::uint64_t index) {
        if (index >= length_) [[unlikely]]
            raise_index_out_of_range(index, length_);
        return data_[index];
    }
    const T &operator[](std::uint64_t index) const {
        if (index >= length_) [[unlikely]]
            raise_index_out_of_range(index, length_);
        return data_[index];
    }

    T &back() {
        if (length_ == 0) [[unlikely]]
            raise_index_out_of_range(0, 0);
        return data_[length_ - 1];
    }

    void push(T value, std::source_location where = std::source_location::current()) {
        if (length_ == capacity_) [[unlikely]]
            grow(where);
        ::new (static_cast<void *>(data_ + length_)) T(std::move(value));
        ++length_;
    }

    // Removes and returns the last element; faults when empty.
    T pop() {
        if (length_ == 0) [[unlikely]]
            raise_fault("pop from an empty list");
        --length_;
        T value(std::move(data_[length_]));
        data_[length_].~T();
        return value;
    }

    void clear() noexcept {
        destroy_elements();
        length_ = 0;
    }

    // Ensures room for `capacity` elements in all, allocating exactly that.
    void reserve_exact(std::uint64_t capacity,
                       std::source_location where = std::source_location::current()) {
        if (capacity > capacity_) resize_buffer(capacity, where);
    }

    // The list header of this vec, as the host sees it.
    const zoq_list *as_list() const noexcept { return reinterpret_cast<const zoq_list *>(this); }

private:
    static std::uint64_t byte_size(std::uint64_t count, std::source_location where) {
        if (count > memory::max_request / sizeof(T)) [[unlikely]]
            raise_capacity_overflow(where);
        return count * sizeof(T);
    }

    static bool is_all_zero_bytes(const T &value) noexcept {
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&value);
        for (std::size_t i = 0; i < sizeof(T); ++i)
            if (bytes[i] != 0) return false;
        return true;
    }

    void grow(std::source_location where) {
        std::uint64_t minimum = sizeof(T) == 1 ? 8 : sizeof(T) <= 1024 ? 4 : 1;
        std::uint64_t doubled = capacity_ > memory::max_request / 2 ? capacity_ + 1 : capacity_ * 2;
        resize_buffer(doubled > minimum ? doubled : minimum, where);
    }

    void resize_buffer(std::uint64_t new_capacity, std::source_location where) {
        std::uint64_t new_bytes = byte_size(new_capacity, where);
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (capacity_ == 0) {
                data_ = static_cast<T *>(memory::allocate(new_bytes, alignof(T), where));
            } else {
                data_ = static_cast<T *>(
                    memory::reallocate(data_, capacity_ * sizeof(T), alignof(T), new_bytes, where));
            }
        } else {
            static_assert(std::is_nothrow_move_constructible_v<T>);
            T *moved = static_cast<T *>(memory::allocate(new_bytes, alignof(T), where));
            for (std::uint64_t i = 0; i < length_; ++i) {
                ::new (static_cast<void *>(moved + i)) T(std::move(data_[i]));
                data_[i].~T();
            }
            if (capacity_ != 0) memory::deallocate(data_, capacity_ * sizeof(T), alignof(T));
            data_ = moved;
        }
        capacity_ = new_capacity;
    }

    void destroy_elements() noexcept {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (std::uint64_t i = length_; i > 0; --i) data_[i - 1].~T();
        }
    }

    void release() noexcept {
        destroy_elements();
        if (capacity_ != 0) memory::deallocate(data_, capacity_ * sizeof(T), alignof(T));
        forget();
    }

    void forget() noexcept {
        capacity_ = 0;
        data_ = static_cast<T *>(memory::dangling(alignof(T)));
        length_ = 0;
    }

    std::uint64_t capacity_ = 0;
    T *data_ = static_cast<T *>(memory::dangling(alignof(T)));
    std::uint64_t length_ = 0;
};

static_assert(sizeof(vec<std::int32_t>) == sizeof(zoq_list));

}  // namespace zoq
