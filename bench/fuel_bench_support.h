// What the fuel benchmarks share: the fuel a metered call charges, and the
// sizes named on the command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "metering.h"

namespace zoq_bench {

// Fuel the call of `work` charged: the metered functions it calls commit
// their charges into the budget before they return.
template <typename work_type>
std::int64_t fuel_of(work_type &&work) {
    const std::int64_t before = __fuel_remaining;
    work();
    return before - __fuel_remaining;
}

// The variable counts named by `arguments`, 10,000 and 100,000 when there
// are none.  A word that is not a positive count is named on stderr, as
// `program`'s, and leaves `sizes` false.
inline bool variable_counts(const std::vector<std::string> &arguments, const char *program,
                            std::vector<std::uint64_t> &sizes) {
    for (const std::string &argument : arguments) {
        char *end = nullptr;
        const std::uint64_t size = std::strtoull(argument.c_str(), &end, 10);
        if (argument.empty() || *end != '\0' || size == 0) {
            std::fprintf(stderr, "%s: not a variable count: %s\n", program, argument.c_str());
            return false;
        }
        sizes.push_back(size);
    }
    if (sizes.empty()) sizes = {10'000, 100'000};
    return true;
}

}  // namespace zoq_bench
