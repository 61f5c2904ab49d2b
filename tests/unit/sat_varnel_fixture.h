// Test fixture for the sat_varnel solver: challenges laid out as a host
// lays them out, a recording save-solution callable, and instances from the
// challenge library's generator.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "fault.h"
#include "satisfiability/records.h"
#include "satisfiability/sat_varnel/mod.h"
#include "support/json_fixture.h"
#include "support/sat_varnel_model.h"
#include "zoq/plugin_abi.h"

namespace sat_varnel_fixture {

namespace sat_varnel = zoq_algorithms::satisfiability::sat_varnel;
namespace walk = zoq_algorithms::satisfiability::walk;
using walk::search_end;
using walk::search_outcome;

using clause_list = std::vector<std::vector<std::int32_t>>;

// A challenge laid out the way a host lays it out, over std storage.
struct instance {
    std::uint64_t num_variables = 0;
    clause_list clauses;
    std::uint8_t seed[32] = {};

    // The in-memory form; valid until the instance changes.  Empty lists
    // carry their element alignment as address.
    const zoq_challenge &abi() {
        headers_.clear();
        for (auto &clause : clauses) {
            void *data = clause.empty() ? reinterpret_cast<void *>(alignof(std::int32_t))
                                        : static_cast<void *>(clause.data());
            headers_.push_back({clause.size(), data, clause.size()});
        }
        void *data = headers_.empty() ? reinterpret_cast<void *>(alignof(zoq_list))
                                      : static_cast<void *>(headers_.data());
        challenge_.clauses = {headers_.size(), data, headers_.size()};
        std::copy(std::begin(seed), std::end(seed), std::begin(challenge_.seed));
        challenge_.num_variables = num_variables;
        return challenge_;
    }

private:
    std::vector<zoq_list> headers_;
    zoq_challenge challenge_{};
};

// An error object whose release is counted.
struct counted_error {
    zoq_error base;
    int *releases;
};

inline void release_counted(zoq_error *error) {
    ++*reinterpret_cast<counted_error *>(error)->releases;
}

// The host side of save_solution: records every reported assignment as a
// '0'/'1' string, variable 1 first, and optionally answers with an error.
class recorder {
public:
    std::vector<std::string> saves;
    std::vector<std::uintptr_t> addresses;
    bool answer_with_error = false;
    int releases = 0;
    int errors_made = 0;

    zoq_save_solution_table table() {
        zoq_save_solution_table table{};
        table.invoke = &invoke;
        return table;
    }

private:
    static zoq_error *invoke(void *context, const zoq_solution *solution) {
        auto *self = static_cast<recorder *>(context);
        const auto *bytes = static_cast<const std::uint8_t *>(solution->variables.data);
        std::string text;
        for (std::uint64_t i = 0; i < solution->variables.length; ++i) {
            EXPECT_LE(bytes[i], 1) << "variable " << i + 1 << " is not a boolean";
            text.push_back(bytes[i] ? '1' : '0');
        }
        self->saves.push_back(text);
        self->addresses.push_back(reinterpret_cast<std::uintptr_t>(solution->variables.data));
        if (!self->answer_with_error) return nullptr;
        ++self->errors_made;
        self->errors_.push_back({{&release_counted, "save failed"}, &self->releases});
        return &self->errors_.back().base;
    }

    std::deque<counted_error> errors_;
};

struct run_result {
    std::vector<std::string> saves;
    search_outcome outcome{search_end::conflict, 0};
    bool faulted = false;
    std::string fault_message;
};

inline run_result run_solver(instance &challenge) {
    recorder host;
    const zoq_save_solution_table table = host.table();
    run_result result;
    try {
        result.outcome = sat_varnel::solve(challenge.abi(), &host, table);
    } catch (const zoq::fault &fault) {
        result.faulted = true;
        result.fault_message = fault.what();
    }
    result.saves = host.saves;
    return result;
}

inline bool satisfies(const clause_list &clauses, const std::string &assignment) {
    for (const auto &clause : clauses) {
        bool satisfied = false;
        for (std::int32_t literal : clause) {
            const bool value =
                assignment.at(static_cast<std::size_t>(std::abs(literal)) - 1) == '1';
            if (value == (literal > 0)) satisfied = true;
        }
        if (!satisfied) return false;
    }
    return true;
}

// The instance as the challenge library generates it, in test storage.
inline instance generated_instance(std::uint8_t seed_byte, std::uint64_t num_variables,
                                   std::uint32_t clause_ratio_permille) {
    std::uint8_t seed[32];
    for (int i = 0; i < 32; ++i) seed[i] = static_cast<std::uint8_t>(seed_byte * 31 + i);
    const auto generated = zoq_challenges::satisfiability::Challenge::generate_instance(
        seed, {num_variables, clause_ratio_permille});
    instance result;
    result.num_variables = generated.num_variables;
    std::copy(std::begin(generated.seed), std::end(generated.seed), std::begin(result.seed));
    for (const auto &clause : generated.clauses)
        result.clauses.emplace_back(clause.begin(), clause.end());
    return result;
}

// The challenge of one case of the solver's known-answer file.
inline instance from_vector(const zoq::test::json_value &item) {
    instance result;
    result.num_variables = item["num_variables"].as_u64();
    for (const auto &clause : item["clauses"].items()) {
        std::vector<std::int32_t> literals;
        for (const auto &literal : clause.items())
            literals.push_back(static_cast<std::int32_t>(literal.as_i64()));
        result.clauses.push_back(literals);
    }
    const auto seed = zoq::test::hex_seed(item["seed"].as_string());
    std::copy(std::begin(seed.bytes), std::end(seed.bytes), std::begin(result.seed));
    return result;
}

inline const char *end_name(search_end end) {
    switch (end) {
        case search_end::conflict: return "conflict";
        case search_end::solved: return "solved";
        case search_end::exhausted: return "exhausted";
    }
    return "?";
}

// A solver's run against its model's: the same saves, and, unless the model
// faulted (then the solver must too), the same end after the same flips.
inline void expect_same_as_model(const sat_varnel_model::model_result &expected,
                                 const run_result &actual) {
    EXPECT_EQ(actual.saves, expected.saves);
    if (expected.end == "fault") {
        EXPECT_TRUE(actual.faulted);
        return;
    }
    ASSERT_FALSE(actual.faulted) << actual.fault_message;
    EXPECT_EQ(end_name(actual.outcome.end), expected.end);
    EXPECT_EQ(actual.outcome.flips, expected.flips);
}

// Appends `count` clauses of four to seven literals, so that instances also
// hold clauses too long for a slot of their own.
inline void add_long_clauses(instance &challenge, int count) {
    const auto n = static_cast<std::int32_t>(challenge.num_variables);
    for (int c = 0; c < count; ++c) {
        std::vector<std::int32_t> clause;
        for (int k = 0; k < 4 + c % 4; ++k) {
            const std::int32_t variable = (c * 7 + k * 13) % n + 1;
            clause.push_back((c + k) % 3 == 0 ? -variable : variable);
        }
        challenge.clauses.push_back(clause);
    }
}

}  // namespace sat_varnel_fixture
