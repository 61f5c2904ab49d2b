// `zoq report --csv FILE`: one line per recorded run, for pandas and R.
//
// The columns are the configuration's fields (as its configuration line
// names them; `evaluation_seed` and `evaluation_track` where a row has a
// field of the same name), then the row's own fields in the order the
// files hold them.  A range's value has a column of its own, and every
// line names its configuration (numbered as the text report numbers them)
// and its label, and the configuration's instance (its file or concrete
// track) unless the rows name their own.  Null is an empty field; texts with a comma, a quote or a
// line break are quoted (RFC 4180).
#pragma once

#include <string>

#include "report/report_output.h"

namespace zoq_report {

std::string csv_rows(const report_contents &contents);

}  // namespace zoq_report
