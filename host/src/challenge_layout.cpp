/*
 * Copies a formula and seed into one challenge_ structure of nested lists: an outer block of
 * clause headers, each pointing to its own block of literals. The constructor builds it, holds()
 * compares it with the source formula and seed, and release() frees it, both from the destructor
 * and when construction fails. The outer length counts the clauses whose literal blocks exist, so
 * release() knows how far to go at any moment.
 */
#include "challenge_layout.h"

#include <cstring>
#include <new>

#include "memory/host_allocation.h"

namespace zoq_host {
namespace {

void *allocate_elements(std::uint64_t count, std::uint64_t size, std::uint64_t align) {
    // An empty list carries its element alignment as address, never null.
    if (count == 0) return zoq::memory::dangling(align);
    void *block = zoq_alloc(count * size, align);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

// The count is the capacity the block was allocated with, not the length in use; a zero count
// means the address is only an alignment value and must not be freed.
void release_elements(void *data, std::uint64_t count, std::uint64_t size, std::uint64_t align) {
    if (count != 0) zoq_dealloc(data, count * size, align);
}

}  // namespace

laid_out_challenge::laid_out_challenge(const cnf_formula &formula, const seed_bytes &seed,
                                       std::uint64_t spare_capacity) {
    std::memcpy(challenge_.seed, seed.data(), seed.size());
    challenge_.num_variables = formula.num_variables;

    const std::uint64_t clause_count = formula.clauses.size();
    zoq_list &clauses = challenge_.clauses;
    clauses.capacity = clause_count + spare_capacity;
    clauses.data = allocate_elements(clauses.capacity, sizeof(zoq_list), alignof(zoq_list));
    clauses.length = 0;
    auto *headers = static_cast<zoq_list *>(clauses.data);
    // Headers past the real clauses become valid empty lists. With 3 clauses and a spare capacity
    // of 2, the capacity is 5 and headers 3 and 4 are set here.
    for (std::uint64_t i = clause_count; i < clauses.capacity; ++i)
        headers[i] = zoq_list{0, zoq::memory::dangling(alignof(std::int32_t)), 0};
    try {
        for (const std::vector<std::int32_t> &literals : formula.clauses) {
            zoq_list &clause = headers[clauses.length];
            clause.capacity = literals.size() + spare_capacity;
            clause.data = allocate_elements(clause.capacity, sizeof(std::int32_t), alignof(std::int32_t));
            clause.length = literals.size();
            // Clears the spare slots too, so no literal within the capacity is left uninitialized.
            if (clause.capacity != 0)
                std::memset(clause.data, 0, clause.capacity * sizeof(std::int32_t));
            if (!literals.empty())
                std::memcpy(clause.data, literals.data(), literals.size() * sizeof(std::int32_t));
            // Counted only once its block is allocated: if allocating clause 2 throws, the length
            // is 2 and release() frees clauses 0 and 1.
            ++clauses.length;
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws.
        release();
        throw;
    }
}

laid_out_challenge::~laid_out_challenge() { release(); }

bool laid_out_challenge::holds(const cnf_formula &formula, const seed_bytes &seed) const noexcept {
    if (challenge_.num_variables != formula.num_variables ||
        std::memcmp(challenge_.seed, seed.data(), seed.size()) != 0 ||
        challenge_.clauses.length != formula.clauses.size())
        return false;
    const auto *headers = static_cast<const zoq_list *>(challenge_.clauses.data);
    for (std::uint64_t i = 0; i < formula.clauses.size(); ++i) {
        const std::vector<std::int32_t> &literals = formula.clauses[i];
        // Equal lengths must be established first, as they bound the memcmp below; capacities are
        // not compared.
        if (headers[i].length != literals.size()) return false;
        if (!literals.empty() &&
            std::memcmp(headers[i].data, literals.data(), literals.size() * sizeof(std::int32_t)) != 0)
            return false;
    }
    return true;
}

void laid_out_challenge::release() noexcept {
    zoq_list &clauses = challenge_.clauses;
    auto *headers = static_cast<zoq_list *>(clauses.data);
    for (std::uint64_t i = 0; i < clauses.length; ++i)
        release_elements(headers[i].data, headers[i].capacity, sizeof(std::int32_t),
                         alignof(std::int32_t));
    release_elements(clauses.data, clauses.capacity, sizeof(zoq_list), alignof(zoq_list));
    // Leaves an empty list behind, so a second release() frees nothing.
    clauses = zoq_list{0, zoq::memory::dangling(alignof(zoq_list)), 0};
}

}  // namespace zoq_host
