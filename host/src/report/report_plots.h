// The two plots of `zoq report`: the run-length distribution (the fraction
// of runs solved within x fuel, x on a log scale, one curve per
// configuration or per instance) and, for tracks with a range, the solved
// fraction against the range's value with its 95 % Wilson interval.
#pragma once

#include <string>
#include <vector>

#include "report/configuration_summary.h"
#include "report/report_output.h"
#include "report/results_set.h"
#include "report/svg_chart.h"

namespace zoq_report {

// One curve per pool of configurations (an instance set pooled), or with
// `by_instance` one per instance.  A curve rises only where runs solved,
// over all runs it stands for, and ends at the fuel budget: the unsolved
// runs are censored there.
chart run_length_chart(const report_contents &contents, bool by_instance);

// One curve per range; raises zoq_host::input_error when the set has none.
// A clause ratio is drawn as clauses per variable.
chart sweep_chart(const results_set &set, const std::vector<configuration_summary> &summaries);

// The label of a range's curve: its track as written, and the rest of its
// first value's label.
std::string sweep_label(const results_set &set, const std::vector<configuration_summary> &summaries,
                        const std::vector<std::size_t> &members);

}  // namespace zoq_report
