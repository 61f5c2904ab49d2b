// The two plots of `zoq report`: the run-length distribution (the fraction
// of runs solved within x fuel, x on a log scale, one curve per
// configuration) and, for tracks with a range, the solved fraction against
// the range's value with its 95 % Wilson interval.
#pragma once

#include <string>
#include <vector>

#include "report/configuration_summary.h"
#include "report/results_set.h"
#include "report/svg_chart.h"

namespace zoq_report {

chart run_length_chart(const std::vector<configuration_summary> &summaries);

// One curve per range; raises zoq_host::input_error when the set has none.
chart sweep_chart(const results_set &set, const std::vector<configuration_summary> &summaries);

// The label of a range's curve: its track as written, and the rest of its
// first value's label.
std::string sweep_label(const results_set &set, const std::vector<configuration_summary> &summaries,
                        const std::vector<std::size_t> &members);

}  // namespace zoq_report
