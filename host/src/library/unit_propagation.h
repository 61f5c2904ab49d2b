// The host's own unit propagation, to tell a formula that unit propagation
// refutes (unsatisfiable, whatever a solver does) from one a search gave up
// on.  Independent of the plug-in's simplification: the same fixpoint, so
// the two find a conflict on the same formulas.
#pragma once

#include "library/cnf_formula.h"

namespace zoq_host {

// True when unit propagation from the formula's unit clauses derives the
// empty clause (an empty input clause included).  Repeated literals count
// once and a clause holding a literal and its complement is never unit.
// Literals must name variables 1..num_variables.  Linear in the formula's
// size.
bool refuted_by_unit_propagation(const cnf_formula &formula);

}  // namespace zoq_host
