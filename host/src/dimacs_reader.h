// Reader for DIMACS CNF as SAT users write it.
//
//   c comment lines (anywhere)
//   p cnf VARIABLES CLAUSES    (spacing as it comes, e.g. "p cnf 20  91 ")
//   literals separated by blanks, each clause ended by 0, free to span lines
//   %                          (optional; ends the clause section, and
//                               whatever follows, such as a lone 0, is ignored)
//
// Malformed input raises input_error with a message "NAME, line N: ...".
#pragma once

#include <istream>
#include <string>

#include "cnf_formula.h"

namespace zoq_host {

cnf_formula read_dimacs(std::istream &in, const std::string &source_name);

cnf_formula read_dimacs_file(const std::string &path);

}  // namespace zoq_host
