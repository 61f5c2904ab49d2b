// Strict JSON (RFC 8259) reader for the hyperparameter text.
// Interface sketch; the reader's author completes it.
#pragma once

#include <cstdint>
#include <source_location>

#include "json/value.h"

namespace zoq::json {

// Parses `length` bytes as exactly one JSON object, surrounded only by
// space, tab, line feed and carriage return.  On failure raises a fault with
// the message "called `Result::unwrap()` on an `Err` value: " followed by the
// reader's description, at `where`.
object parse_object_or_fault(const std::uint8_t *text, std::uint64_t length,
                             std::source_location where = std::source_location::current());

}  // namespace zoq::json
