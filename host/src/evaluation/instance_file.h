// An instance written as a plain DIMACS CNF file for an external solver (a
// generated one, or a compressed file's, which a solver may not read): a
// fresh file in $TMPDIR (else /tmp) that lives as long as the object.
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
    // The formula read from the file at `source`.
    instance_file(const zoq_host::cnf_formula &formula, const std::string &source);
    ~instance_file();
    instance_file(const instance_file &) = delete;
    instance_file &operator=(const instance_file &) = delete;

    const std::string &path() const { return path_; }

private:
    void write(const std::string &text);

    std::string path_;
};

// Whether the file at `path` is plain text, not compressed: what a solver
// can be handed as it is.
bool is_plain_file(const std::string &path);

// The formula as DIMACS CNF, with comment lines naming its track and seed.
std::string dimacs_text(const zoq_host::cnf_formula &formula,
                        const zoq_challenges::satisfiability::Track &track,
                        const zoq_host::seed_bytes &seed);

// The formula as DIMACS CNF, after a comment line of `header`.
std::string dimacs_text(const zoq_host::cnf_formula &formula, const std::string &header);

}  // namespace zoq_evaluation
