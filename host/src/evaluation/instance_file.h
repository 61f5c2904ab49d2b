// A generated instance written as a DIMACS CNF file for an external solver:
// a fresh file in $TMPDIR (else /tmp) that lives as long as the object.
#pragma once

#include <string>

#include "library/cnf_formula.h"
#include "library/text_forms.h"
#include "satisfiability/records.h"

namespace zoq_evaluation {

class instance_file {
public:
    // Raises std::runtime_error when the file cannot be written.
    instance_file(const zoq_host::cnf_formula &formula,
                  const zoq_challenges::satisfiability::Track &track,
                  const zoq_host::seed_bytes &seed);
    ~instance_file();
    instance_file(const instance_file &) = delete;
    instance_file &operator=(const instance_file &) = delete;

    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// The formula as DIMACS CNF, with comment lines naming its track and seed.
std::string dimacs_text(const zoq_host::cnf_formula &formula,
                        const zoq_challenges::satisfiability::Track &track,
                        const zoq_host::seed_bytes &seed);

}  // namespace zoq_evaluation
