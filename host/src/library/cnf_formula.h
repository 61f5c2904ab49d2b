// A formula as the host holds it: its own copy of the clauses, independent
// of the buffers it lays out for the plug-in, so reported assignments can be
// checked against what was asked.
//
// Laid out flat: every literal in one array, clause after clause, and where
// each clause starts.  Starts are 32-bit, so a 3-literal clause takes 16
// bytes; a formula holds at most 2^32 - 1 literals (16 GiB of them).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zoq_host {

class cnf_formula {
public:
    static constexpr std::uint64_t most_literals = UINT32_MAX;

    std::uint64_t num_variables = 0;

    cnf_formula() = default;
    // From nested lists: for tests and small tables.
    cnf_formula(std::uint64_t num_variables, const std::vector<std::vector<std::int32_t>> &clauses);

    std::uint64_t clause_count() const noexcept { return starts_.size() - 1; }
    std::uint64_t literal_count() const noexcept { return literals_.size(); }
    std::uint64_t literal_capacity() const noexcept { return literals_.capacity(); }
    std::uint64_t clause_capacity() const noexcept { return starts_.capacity() - 1; }
    // Room for this many literals and clauses in all, so that building up
    // to them moves nothing.
    void reserve(std::uint64_t clauses, std::uint64_t literals) {
        literals_.reserve(literals);
        starts_.reserve(clauses + 1);
    }
    // The bytes of the two arrays in use: room reserved beyond them is not
    // written, so not resident.
    std::uint64_t bytes_held() const noexcept {
        return literals_.size() * sizeof(std::int32_t) + starts_.size() * sizeof(std::uint32_t);
    }
    std::span<const std::int32_t> clause(std::uint64_t index) const noexcept {
        return {literals_.data() + starts_[index], literals_.data() + starts_[index + 1]};
    }

    // Building: literals join the open clause, which end_clause closes.
    // Callers keep literal_count() below most_literals.
    void add_literal(std::int32_t literal) { literals_.push_back(literal); }
    void end_clause() { starts_.push_back(static_cast<std::uint32_t>(literals_.size())); }
    void add_clause(std::span<const std::int32_t> literals);

    // The clauses as nested lists, for tests and comparisons.
    std::vector<std::vector<std::int32_t>> clause_lists() const;

private:
    std::vector<std::int32_t> literals_;
    std::vector<std::uint32_t> starts_{0};
};

// True when `assignment` (one byte per variable, 0 or 1, variable 1 first)
// has exactly num_variables entries, holds only 0 and 1, and satisfies every
// clause.  A literal naming a variable beyond the assignment satisfies
// nothing.
bool satisfies(const cnf_formula &formula, const std::vector<std::uint8_t> &assignment);

// '0'/'1' per variable, variable 1 first; '?' marks a byte that is neither.
std::string assignment_text(const std::vector<std::uint8_t> &assignment);

}  // namespace zoq_host
