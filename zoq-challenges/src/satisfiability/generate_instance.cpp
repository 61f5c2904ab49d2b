// The instance generator: a random 3-SAT instance from a seed and a track.
//
// The instance is a pure function of the seed and the two track values, so
// anyone holding them rebuilds it literal for literal.  The order of the
// draws below is therefore part of the contract: two derivation steps (a
// ChaCha12 stream that only yields a second seed, then one Xoshiro256++
// stream for every draw), all variable draws before any sign draw.
#include <cmath>
#include <cstdint>
#include <utility>

#include "containers/vec.h"
#include "fault.h"
#include "rng/chacha12_rng.h"
#include "rng/xoshiro256pp.h"
#include "satisfiability/records.h"

namespace zoq_challenges::satisfiability {
namespace {

constexpr std::uint64_t literals_per_clause = 3;
constexpr std::uint64_t largest_signed_size = static_cast<std::uint64_t>(INT64_MAX);

// The clause stream's seed: the low byte of each of the first 32 words of
// the instance stream.
zoq::rng::xoshiro256pp clause_stream(const std::uint8_t (&seed)[32]) {
    zoq::rng::chacha12_rng instance_stream = zoq::rng::chacha12_rng::from_seed(seed);
    std::uint8_t derived[32];
    for (std::uint8_t &byte : derived) byte = static_cast<std::uint8_t>(instance_stream.next_u32());
    return zoq::rng::xoshiro256pp::from_seed(derived);
}

// Variables are drawn uniformly from [1, c + 1), where c is the low 32 bits
// of the count read as a signed number; the bound is formed with 32-bit
// wrap-around.  Returns the range width r = c.
std::uint32_t variable_range(std::uint64_t num_variables) {
    const auto low = static_cast<std::uint32_t>(num_variables);
    const auto upper_bound = static_cast<std::int32_t>(low + 1u);
    if (upper_bound <= 1) [[unlikely]]
        zoq::raise_fault_format(std::source_location::current(),
                                "invalid uniform range: the lower bound 1 is not below the "
                                "upper bound %d",
                                upper_bound);
    return low;
}

// floor(num_variables * ratio / 1000) in double precision, multiply first;
// a quotient beyond the 64-bit range saturates.
std::uint64_t clause_count(const Track &track) {
    const double product =
        static_cast<double>(track.num_variables) * static_cast<double>(track.clause_ratio_permille);
    const double clauses = std::floor(product / 1000.0);
    constexpr double two_to_64 = 18446744073709551616.0;
    if (clauses >= two_to_64) return UINT64_MAX;
    return static_cast<std::uint64_t>(clauses);
}

// The tables are m rows by 3 columns; the product of the axis lengths that
// are not zero must fit a signed size.
void check_table_shape(std::uint64_t rows) {
    // A zero row count passes like any small one.
    if (rows > largest_signed_size / literals_per_clause) [[unlikely]]
        zoq::raise_fault_format(std::source_location::current(),
                                "shape too large: the product of the non-zero axis lengths "
                                "(%llu x %llu) overflows the signed size type",
                                static_cast<unsigned long long>(rows),
                                static_cast<unsigned long long>(literals_per_clause));
}

// Lemire's widening multiply on the upper 32 bits of each output, with the
// exact rejection zone: a result in [1, range].
class variable_sampler {
public:
    explicit variable_sampler(std::uint32_t range)
        : range_(range), zone_(UINT32_MAX - (0u - range) % range) {}

    std::int32_t draw(zoq::rng::xoshiro256pp &stream) const {
        for (;;) {
            const std::uint64_t product = (stream.next_u64() >> 32) * range_;
            if (static_cast<std::uint32_t>(product) <= zone_)
                return static_cast<std::int32_t>(1 + (product >> 32));
        }
    }

private:
    std::uint64_t range_;
    std::uint32_t zone_;
};

}  // namespace

Challenge Challenge::generate_instance(const std::uint8_t (&seed)[32], const Track &track) {
    zoq::rng::xoshiro256pp stream = clause_stream(seed);

    const variable_sampler sampler(variable_range(track.num_variables));
    const std::uint64_t rows = clause_count(track);
    check_table_shape(rows);
    const std::uint64_t cells = rows * literals_per_clause;

    // Both tables row-major: cell (i, j) at 3i + j.
    auto variables = zoq::vec<std::int32_t>::with_capacity(cells);
    for (std::uint64_t cell = 0; cell < cells; ++cell) variables.push(sampler.draw(stream));

    auto signs = zoq::vec<std::int32_t>::with_capacity(cells);
    for (std::uint64_t cell = 0; cell < cells; ++cell)
        signs.push((stream.next_u64() >> 63) != 0 ? 1 : -1);

    Challenge challenge;
    for (int i = 0; i < 32; ++i) challenge.seed[i] = seed[i];
    challenge.num_variables = track.num_variables;
    challenge.clauses.reserve_exact(rows);
    const std::int32_t *variable = variables.data();
    const std::int32_t *sign = signs.data();
    for (std::uint64_t row = 0; row < rows; ++row) {
        auto clause = Clause::with_capacity(literals_per_clause);
        for (std::uint64_t column = 0; column < literals_per_clause; ++column)
            clause.push(variable[column] * sign[column]);
        challenge.clauses.push(std::move(clause));
        variable += literals_per_clause;
        sign += literals_per_clause;
    }
    return challenge;
}

}  // namespace zoq_challenges::satisfiability
