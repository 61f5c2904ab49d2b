// A build tool: writes what each plug-in says of itself to the host, as rows
// of C++ initialisers that the `zoq` command compiles in (its list of
// plug-ins and the reason it gives when a solve ends unsolved).  The figures
// come from the plug-ins' own constants and parameter tables, so that the
// host repeats none of them.
//
// usage: describe_plugins OUTPUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "satisfiability/sat_probsat/search_parameters.h"
#include "satisfiability/sat_varnel/flip_limit.h"

namespace {

namespace sat_probsat = zoq_algorithms::satisfiability::sat_probsat;
namespace sat_varnel = zoq_algorithms::satisfiability::sat_varnel;

struct description {
    std::string name;
    std::string summary;          // one line for `zoq --help`
    std::string gives_up_after;   // completes "the search gives up after ..."
    std::string hyperparameters;  // which keys it reads, for `zoq help`
};

std::string quoted(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

const zoq_algorithms::parameters::parameter_row &probsat_row(const char *key) {
    for (const auto &row : sat_probsat::search_parameters::table)
        if (std::strcmp(row.key, key) == 0) return row;
    std::fprintf(stderr, "describe_plugins: sat_probsat has no key %s\n", key);
    std::exit(1);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: describe_plugins OUTPUT\n");
        return 2;
    }
    const std::string varnel_limit =
        std::to_string(sat_varnel::flips_per_variable) + " flips per variable";
    const auto &probsat_limit = probsat_row("flips_per_variable");
    const description plugins[] = {
        {"sat_varnel", "WalkSAT, noise 1/2, " + varnel_limit, varnel_limit,
         "reads no key: it accepts any JSON object and ignores its keys, and refuses any other "
         "text"},
        {"sat_probsat", "survey decimation, then probSAT (see zoq help --plugin sat_probsat)",
         std::string("its flip limit (hyperparameter ") + probsat_limit.key + ", default " +
             std::to_string(probsat_limit.fallback.whole) + " flips per variable)",
         "reads the keys that its help text below names"},
    };
    std::string text = "// Written by the build (zoq-binary/src/describe_plugins.cpp).\n";
    for (const description &plugin : plugins)
        text += "{" + quoted(plugin.name) + ", " + quoted(plugin.summary) + ", " +
                quoted(plugin.gives_up_after) + ", " + quoted(plugin.hyperparameters) + "},\n";
    std::FILE *out = std::fopen(argv[1], "w");
    if (out == nullptr || std::fputs(text.c_str(), out) == EOF || std::fclose(out) != 0) {
        std::fprintf(stderr, "describe_plugins: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
