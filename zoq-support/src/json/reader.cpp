// Placeholder until the reader lands.
#include "json/reader.h"
#include "fault.h"
namespace zoq::json {
std::uint64_t object::size() const noexcept { return 0; }
const value *object::find(const std::uint8_t *, std::uint64_t) const { return nullptr; }
object parse_object_or_fault(const std::uint8_t *, std::uint64_t length, std::source_location where) {
    if (length == 0) raise_fault("called `Result::unwrap()` on an `Err` value: EOF while parsing a value", where);
    return object{};
}
}
