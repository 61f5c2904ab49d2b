// The plug-in a benchmark runs, chosen on its command line: `--plugin NAME`
// (the names `zoq --plugin` knows: sat_varnel, the default, or sat_probsat).
// Its solve tells how the search ended, which the plug-in's boundary does
// not.
//
// Nothing here instantiates the module's own inline code (its containers,
// its JSON values): the fuel benchmark links this unmetered, ahead of the
// metered module, and a copy made here would stand in for the metered one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "satisfiability/sat_probsat/search_parameters.h"
#include "satisfiability/sat_probsat/solver.h"
#include "satisfiability/sat_varnel/mod.h"
#include "satisfiability/walk/search_outcome.h"
#include "zoq/plugin_abi.h"

namespace zoq_bench {

namespace walk = zoq_algorithms::satisfiability::walk;
namespace sat_probsat = zoq_algorithms::satisfiability::sat_probsat;

class bench_solver {
public:
    enum class algorithm : std::uint8_t { sat_varnel, sat_probsat };

    const char *name() const noexcept {
        return algorithm_ == algorithm::sat_varnel ? "sat_varnel" : "sat_probsat";
    }
    algorithm which() const noexcept { return algorithm_; }

    // sat_probsat's parameters as the hyperparameters set them; a benchmark
    // may change them further (a flip limit, decimation off).
    sat_probsat::search_parameters &probsat_parameters() noexcept { return probsat_; }

    walk::search_outcome solve(const zoq_challenge &challenge,
                               const zoq_save_solution_table &table) const {
        if (algorithm_ == algorithm::sat_varnel)
            return zoq_algorithms::satisfiability::sat_varnel::solve(challenge, nullptr, table);
        return sat_probsat::solve(challenge, probsat_, nullptr, table);
    }

    // The solver that `--plugin` names in `arguments` (sat_varnel without
    // it), which lose the option and keep the rest in order.  With
    // `hyperparameters`, `--hyperparameters TEXT` is taken out into it too.
    // An unknown name is told on stderr, as `program`'s, and ends the
    // process with status 2.
    static bench_solver from_arguments(const char *program, std::vector<std::string> &arguments,
                                       std::string *hyperparameters = nullptr) {
        std::string plugin = "sat_varnel";
        std::vector<std::string> rest;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const std::string &argument = arguments[i];
            const bool taken = argument == "--plugin" ||
                               (hyperparameters != nullptr && argument == "--hyperparameters");
            if (!taken) {
                rest.push_back(argument);
                continue;
            }
            if (i + 1 == arguments.size()) refuse(program, (argument + " needs a value").c_str());
            (argument == "--plugin" ? plugin : *hyperparameters) = arguments[++i];
        }
        arguments = std::move(rest);

        bench_solver solver;
        if (plugin == "sat_probsat") {
            solver.algorithm_ = algorithm::sat_probsat;
        } else if (plugin != "sat_varnel") {
            refuse(program, ("no plug-in '" + plugin + "' (sat_varnel, sat_probsat)").c_str());
        }
        return solver;
    }

    // Tells `why` on stderr, as `program`'s, and ends the process with
    // status 2.
    [[noreturn]] static void refuse(const char *program, const char *why) {
        std::fprintf(stderr, "%s: %s\n", program, why);
        std::exit(2);
    }

private:
    algorithm algorithm_ = algorithm::sat_varnel;
    sat_probsat::search_parameters probsat_;
};

// The arguments after the program's name.
inline std::vector<std::string> arguments_of(int argc, char **argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace zoq_bench
