// How a solve ended: what the search tells its callers, the tests and the
// benchmarks.  Kept apart from the solver's entry header, so that the search
// loop does not pull in the entry's types (the JSON value among them).
#pragma once

#include <cstdint>

namespace zoq_algorithms::satisfiability::walk {

enum class search_end : std::uint8_t { conflict, solved, exhausted };

struct search_outcome {
    search_end end;
    std::uint64_t flips;
};

}  // namespace zoq_algorithms::satisfiability::walk
