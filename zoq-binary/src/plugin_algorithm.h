// The algorithm a plug-in runs behind the one boundary of entry_point.cpp:
// sat_varnel, the product's, unless the build names another
// (zoq_add_plugin's ALGORITHM).  Each algorithm module offers the same
// solve_challenge and help.
#pragma once

#if defined(ZOQ_ALGORITHM_SAT_PROBSAT)
#include "satisfiability/sat_probsat/mod.h"
namespace zoq_plugin_algorithm = zoq_algorithms::satisfiability::sat_probsat;
#else
#include "satisfiability/sat_varnel/mod.h"
namespace zoq_plugin_algorithm = zoq_algorithms::satisfiability::sat_varnel;
#endif
