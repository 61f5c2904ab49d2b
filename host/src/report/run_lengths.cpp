/*
 * Sorts the solved lengths in its own by-value copy of the sample, then reads extremes and
 * quantiles straight from that order and computes the moments in double.
 */
#include "report/run_lengths.h"

#include <algorithm>
#include <cmath>

#include "report/run_statistics.h"

namespace zoq_report {

template <typename Number>
run_length_statistics<Number> run_length_statistics_of(run_length_sample<Number> sample) {
    std::vector<Number> &solved = sample.solved;
    std::sort(solved.begin(), solved.end());
    run_length_statistics<Number> made;
    made.solved = solved.size();
    made.runs = made.solved + sample.unsolved;
    // With nothing solved, just the two counts are set and every optional stays absent. Leaving
    // here also keeps a zero count out of the divisions below.
    if (solved.empty()) return made;
    made.min = solved.front();
    made.max = solved.back();
    double sum = 0;
    for (Number value : solved) sum += static_cast<double>(value);
    const double count = static_cast<double>(solved.size());
    made.mean = sum / count;
    if (solved.size() > 1) {
        double squares = 0;
        for (Number value : solved)
            squares += (static_cast<double>(value) - *made.mean) *
                       (static_cast<double>(value) - *made.mean);
        made.standard_deviation = std::sqrt(squares / (count - 1));
    }
    for (std::size_t i = 0; i < reported_percents.size(); ++i) {
        // Nearest rank over all runs, the unsolved ones ranked last.
        const std::uint64_t rank = nearest_rank_position(made.runs, reported_percents[i] / 100.0);
        // With 6 solved and 4 unsolved runs, 50 % gives position 4, a solved value, while 75 %
        // gives position 7, past the solved ones, so it stays absent.
        if (rank < made.solved) made.quantiles[i] = solved[rank];
    }
    if (sample.total) made.expected_with_restarts = *sample.total / count;
    return made;
}

template run_length_statistics<std::int64_t> run_length_statistics_of(
    run_length_sample<std::int64_t>);
template run_length_statistics<double> run_length_statistics_of(run_length_sample<double>);

}  // namespace zoq_report
