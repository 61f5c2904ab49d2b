// Faults: the module's one way of reporting a broken invariant.
//
// A fault is a C++ exception that unwinds to the boundary's capture, which
// turns it into an error value for the host.  Raising one first reports the
// message and the source location on standard error (the process-wide fault
// hook), the way a runtime reports a panic; the exception itself carries the
// same text so a capture can inspect it.  The message lives inside the
// exception object: raising a fault never calls the allocator, so a failed
// allocation can still be reported.
#pragma once

#include <cstdint>
#include <source_location>

namespace zoq {

// Where a fault is raised: usually the caller's std::source_location, or a
// place a boundary names itself when the report must show a fixed location.
class source_place {
public:
    constexpr source_place(std::source_location where) noexcept
        : file_(where.file_name()), line_(where.line()), column_(where.column()) {}
    constexpr source_place(const char *file, std::uint32_t line, std::uint32_t column) noexcept
        : file_(file), line_(line), column_(column) {}

    constexpr const char *file_name() const noexcept { return file_; }
    constexpr std::uint32_t line() const noexcept { return line_; }
    constexpr std::uint32_t column() const noexcept { return column_; }

private:
    const char *file_;
    std::uint32_t line_;
    std::uint32_t column_;
};

class fault final {
public:
    static constexpr std::uint64_t message_capacity = 240;

    fault(const char *message, source_place where) noexcept;

    const char *what() const noexcept { return message_; }
    source_place where() const noexcept { return where_; }

private:
    char message_[message_capacity];
    source_place where_;
};

// Reports `message` through the fault hook, then throws a fault.
[[noreturn]] void raise_fault(const char *message,
                              source_place where = std::source_location::current());

// printf-style variant; the text is cut at fault::message_capacity - 1 bytes.
[[noreturn]] void raise_fault_format(source_place where, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

[[noreturn]] void raise_index_out_of_range(
    std::uint64_t index, std::uint64_t length,
    std::source_location where = std::source_location::current());

[[noreturn]] void raise_capacity_overflow(
    std::source_location where = std::source_location::current());

// Writes "fault at FILE:LINE:COLUMN:\nMESSAGE\n" to standard error.
void report_fault(const char *message, source_place where) noexcept;

}  // namespace zoq
