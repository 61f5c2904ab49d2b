// Strict JSON (RFC 8259) reader for the hyperparameter text.
#pragma once

#include <cstdint>
#include <source_location>

#include "fault.h"

#include "json/value.h"

namespace zoq::json {

// Parses `length` bytes as exactly one JSON object, surrounded only by
// space, tab, line feed and carriage return.  Strings must be well-formed
// UTF-8, escapes included (an unpaired surrogate is an error); nesting of
// objects and arrays, the outer object included, stops at 127 levels.
//
// On failure raises a fault at `where` with the message
// "called `Result::unwrap()` on an `Err` value: " followed by the reader's
// description and its place, e.g. "EOF while parsing a value at line 1
// column 0"; whatever was built so far is released.
object parse_object_or_fault(const std::uint8_t *text, std::uint64_t length,
                             source_place where = std::source_location::current());

}  // namespace zoq::json
