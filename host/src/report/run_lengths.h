// How long runs took to solve, with the runs that did not solve kept in.
//
// A run that ends unsolved (out of fuel or time, or the solver gave up)
// never solves under its configuration: its length to solve lies beyond
// every value the evaluation observed.  So the quantiles are taken over all
// runs, an unsolved run ranking above every solved one, and a quantile that
// falls among the unsolved runs is censored (absent: "beyond the budget"),
// never a value that did not occur.  The mean and standard deviation of a
// sample with censored values are not defined; they are given over the
// solved runs, and beside them the expected length to solve when unsolved
// runs are restarted with a fresh seed (the total length of all runs over
// the solved count), which the censored runs enter with their full length.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zoq_report {

// The quantiles a report gives, in percent.
inline constexpr std::array<int, 5> reported_percents = {5, 25, 50, 75, 95};

template <typename Number>
struct run_length_sample {
    // Lengths of the solved runs, any order.
    std::vector<Number> solved;
    std::uint64_t unsolved = 0;
    // The summed length of every run, solved or not; absent when the length
    // of some unsolved run is not known.
    std::optional<double> total;
};

template <typename Number>
struct run_length_statistics {
    std::uint64_t runs = 0, solved = 0;
    std::optional<Number> min, max;                  // of the solved runs
    std::optional<double> mean, standard_deviation;  // of the solved runs (n - 1 in the latter)
    // At reported_percents, over all runs; absent where censored.
    std::array<std::optional<Number>, reported_percents.size()> quantiles;
    std::optional<double> expected_with_restarts;
};

template <typename Number>
run_length_statistics<Number> run_length_statistics_of(run_length_sample<Number> sample);

extern template run_length_statistics<std::int64_t> run_length_statistics_of(
    run_length_sample<std::int64_t>);
extern template run_length_statistics<double> run_length_statistics_of(run_length_sample<double>);

}  // namespace zoq_report
