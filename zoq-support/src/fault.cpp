/*
 * Turns a message and a place into a thrown fault. The other raise functions all end in
 * raise_fault, which prints before it throws. Formatted text passes through a stack buffer first.
 */
#include "fault.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zoq {

fault::fault(const char *message, source_place where) noexcept : where_(where) {
    std::size_t length = std::strlen(message);
    // A 240-byte message keeps 239 bytes, leaving room for the terminator.
    if (length >= message_capacity) length = message_capacity - 1;
    std::memcpy(message_, message, length);
    message_[length] = '\0';
}

void report_fault(const char *message, source_place where) noexcept {
    std::fprintf(stderr, "fault at %s:%u:%u:\n%s\n", where.file_name(),
                 static_cast<unsigned>(where.line()), static_cast<unsigned>(where.column()),
                 message);
}

void raise_fault(const char *message, source_place where) {
    fault raised(message, where);
    // Prints the stored copy, so the report is cut just as the exception's text is.
    report_fault(raised.what(), where);
    throw raised;
}

void raise_fault_format(source_place where, const char *format, ...) {
    char message[fault::message_capacity];
    va_list arguments;
    va_start(arguments, format);
    // Cuts long text but still terminates it, as strlen in the fault constructor needs.
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    raise_fault(message, where);
}

void raise_index_out_of_range(std::uint64_t index, std::uint64_t length,
                              std::source_location where) {
    raise_fault_format(where, "index out of bounds: the len is %llu but the index is %llu",
                       static_cast<unsigned long long>(length),
                       static_cast<unsigned long long>(index));
}

void raise_capacity_overflow(std::source_location where) {
    raise_fault("capacity overflow", where);
}

}  // namespace zoq
