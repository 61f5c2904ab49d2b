// A Challenge laid out in the shared in-memory form, for one call.
//
// Every buffer comes from zoq_alloc, as buffers that cross the boundary
// must: one for the clause headers and one that every clause's literals
// share.  The host keeps ownership and releases them when the layout goes.
// `spare_capacity` extra elements on every list (the clause list and each
// clause) exercise readers that must take lengths, not capacities: the spare
// literals are 0 and the spare clauses empty, so a reader that strays into
// them faults or finds a conflict.
#pragma once

#include <cstdint>

#include "library/cnf_formula.h"
#include "library/text_forms.h"
#include "zoq/plugin_abi.h"

namespace zoq_host {

class laid_out_challenge {
public:
    laid_out_challenge(const cnf_formula &formula, const seed_bytes &seed,
                       std::uint64_t spare_capacity = 0);
    ~laid_out_challenge();
    laid_out_challenge(const laid_out_challenge &) = delete;
    laid_out_challenge &operator=(const laid_out_challenge &) = delete;

    const zoq_challenge *get() const noexcept { return &challenge_; }

    // True while the layout still holds exactly `formula` and `seed`: the
    // plug-in only reads a Challenge.
    bool holds(const cnf_formula &formula, const seed_bytes &seed) const noexcept;

private:
    void release() noexcept;

    zoq_challenge challenge_{};
    // Every clause's literals, each clause's spare room after them.
    std::int32_t *literals_ = nullptr;
    std::uint64_t literal_capacity_ = 0;
};

}  // namespace zoq_host
