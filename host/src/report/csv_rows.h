// `zoq report --csv FILE`: one line per recorded run, for pandas and R.
//
// Every line names its configuration (numbered as the text report numbers
// them), its label and its instance (the file or concrete track; left out
// when the rows name their own).  Then the configuration's fields, as its
// configuration line names them (`evaluation_seed` and `evaluation_track`
// where a row has a field of the same name), with `plugin` the plug-in's or
// external solver's name, `plugin_file` the plug-in's path, the track's
// `num_variables` and `clause_ratio_permille`, and a column per
// hyperparameter; then the row's own fields, both in the order the results
// file writes them.  Null is an empty field; texts with a comma, a quote or
// a line break are quoted (RFC 4180).  Seeds are written 0x and their hex
// digits, so that readers keep them text; a text cell that a spreadsheet
// would take for a formula starts with an apostrophe, and control bytes
// are escaped.
#pragma once

#include <string>

#include "report/report_output.h"

namespace zoq_report {

std::string csv_rows(const report_contents &contents);

}  // namespace zoq_report
