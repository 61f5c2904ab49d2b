/*
 * Every call hands out the same static object, so its release frees nothing.
 */
#include "error_value.h"

namespace zoq {
namespace {

void release_nothing(zoq_error *) noexcept {}

zoq_error panic_error_object{&release_nothing, ZOQ_PANIC_MESSAGE};

}  // namespace

zoq_error *panic_error() noexcept { return &panic_error_object; }

}  // namespace zoq
