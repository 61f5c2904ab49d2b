// The profiling build's one extra export, `__profile_table`: the bounds of
// the section "zoq_profile", where the metering pass puts one record per
// metered function (zoq/profile_tables.h).  The product has no such section
// and does not link this file.
#include "zoq/profile_tables.h"

extern "C" {
// Defined by the linker around the section.
extern const zoq_profile_function __start_zoq_profile[] __attribute__((visibility("hidden")));
extern const zoq_profile_function __stop_zoq_profile[] __attribute__((visibility("hidden")));

__attribute__((visibility("default"))) extern const zoq_profile_table __profile_table = {
    __start_zoq_profile, __stop_zoq_profile};
}
