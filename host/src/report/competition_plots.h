// The plots of solver competitions: the cactus plot (per configuration,
// its decided runs sorted by length: the k-th point is how long the k-th
// quickest took; a curve further right and lower is better) and the
// per-instance scatter of two configurations (log axes; a run that did
// not decide sits on the border, past the budget).
#pragma once

#include "report/report_output.h"
#include "report/svg_chart.h"

namespace zoq_report {

chart cactus_chart(const report_contents &contents);

// Raises zoq_host::input_error unless the report holds exactly two
// configurations (over their instances).  Per instance the median run;
// for two configurations of one instance each, the runs paired by seed.
chart scatter_chart(const report_contents &contents);

}  // namespace zoq_report
