/*
 * Copies a formula and its seed into the list structures a plug-in reads, using one block of
 * clause headers that point into one shared block of literals. The constructor sizes both blocks
 * before filling them, holds compares the result with its source, and release returns both blocks.
 * Capacities set at construction must stay unchanged, since release computes the block sizes from
 * them.
 */
#include "library/challenge_layout.h"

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

// A zero count means the address is only an alignment value, not a block, so it must not reach
// zoq_dealloc.
void release_elements(void *data, std::uint64_t count, std::uint64_t size, std::uint64_t align) {
    if (count != 0) zoq_dealloc(data, count * size, align);
}

}  // namespace

laid_out_challenge::laid_out_challenge(const cnf_formula &formula, const seed_bytes &seed,
                                       std::uint64_t spare_capacity) {
    std::memcpy(challenge_.seed, seed.data(), seed.size());
    challenge_.num_variables = formula.num_variables;

    // One block for the clause headers and one for every clause's literals
    // (and their spare room), allocated once for the call.
    const std::uint64_t clause_count = formula.clause_count();
    zoq_list &clauses = challenge_.clauses;
    clauses.capacity = clause_count + spare_capacity;
    clauses.data = allocate_elements(clauses.capacity, sizeof(zoq_list), alignof(zoq_list));
    clauses.length = clause_count;
    // With clauses of 3 and 2 literals and a spare capacity of 1 this is 5 + 2 * 1 = 7.
    literal_capacity_ = formula.literal_count() + clause_count * spare_capacity;
    try {
        literals_ = static_cast<std::int32_t *>(
            allocate_elements(literal_capacity_, sizeof(std::int32_t), alignof(std::int32_t)));
    } catch (...) {
        // The destructor does not run when a constructor throws, so the header block is given back
        // here; literals_ is still null and is skipped.
        release();
        throw;
    }
    if (literal_capacity_ != 0) std::memset(literals_, 0, literal_capacity_ * sizeof(std::int32_t));
    auto *headers = static_cast<zoq_list *>(clauses.data);
    // Headers past the length are filled in too, so that every slot up to the capacity is a valid
    // empty list.
    for (std::uint64_t i = clause_count; i < clauses.capacity; ++i)
        headers[i] = zoq_list{0, zoq::memory::dangling(alignof(std::int32_t)), 0};
    std::int32_t *next = literals_;
    for (std::uint64_t i = 0; i < clause_count; ++i) {
        const std::span<const std::int32_t> literals = formula.clause(i);
        zoq_list &clause = headers[i];
        clause.capacity = literals.size() + spare_capacity;
        clause.length = literals.size();
        // An empty list carries its element alignment as address.
        clause.data = clause.capacity == 0 ? zoq::memory::dangling(alignof(std::int32_t)) : next;
        if (!literals.empty()) std::memcpy(next, literals.data(), literals.size_bytes());
        // Steps over the spare room as well: after a clause of 3 literals with 1 spare, the next
        // one starts at index 4.
        next += clause.capacity;
    }
}

laid_out_challenge::~laid_out_challenge() { release(); }

bool laid_out_challenge::holds(const cnf_formula &formula, const seed_bytes &seed) const noexcept {
    // The clause count is compared before the loop, which keeps the header index within the
    // allocated block.
    if (challenge_.num_variables != formula.num_variables ||
        std::memcmp(challenge_.seed, seed.data(), seed.size()) != 0 ||
        challenge_.clauses.length != formula.clause_count())
        return false;
    const auto *headers = static_cast<const zoq_list *>(challenge_.clauses.data);
    for (std::uint64_t i = 0; i < formula.clause_count(); ++i) {
        const std::span<const std::int32_t> literals = formula.clause(i);
        if (headers[i].length != literals.size()) return false;
        if (!literals.empty() &&
            std::memcmp(headers[i].data, literals.data(), literals.size_bytes()) != 0)
            return false;
    }
    return true;
}

void laid_out_challenge::release() noexcept {
    zoq_list &clauses = challenge_.clauses;
    if (literals_ != nullptr)
        release_elements(literals_, literal_capacity_, sizeof(std::int32_t), alignof(std::int32_t));
    // The members are left describing empty lists, so a second call releases nothing.
    literals_ = nullptr;
    literal_capacity_ = 0;
    release_elements(clauses.data, clauses.capacity, sizeof(zoq_list), alignof(zoq_list));
    clauses = zoq_list{0, zoq::memory::dangling(alignof(zoq_list)), 0};
}

}  // namespace zoq_host
