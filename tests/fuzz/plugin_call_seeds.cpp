// Writes the plug-in call fuzzer's seed corpus: the solver's known-answer
// cases and the SATLIB instances of the test data, in the fuzzer's input
// layout (plugin_call_input.h).  Each known-answer case also goes in once
// with refused saves and a parsed text, and once with an allocation that
// fails, so that the fuzzer starts from every kind of call.  Instances the
// layout cannot hold (more than 126 variables) are left out.
//
// Usage: zoq_plugin_call_seeds OUT_DIR SOLVER_VECTORS_JSON CNF_FILE...
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "library/dimacs_reader.h"
#include "library/input_error.h"
#include "plugin_call_input.h"
#include "support/json_fixture.h"

namespace {

bool write_seed(const std::filesystem::path &out_dir, const std::string &name,
                const zoq_fuzz::plugin_call &call) {
    const auto bytes = zoq_fuzz::encode(call);
    if (!bytes) return false;
    std::ofstream file(out_dir / name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
    if (!file) throw std::runtime_error("cannot write " + (out_dir / name).string());
    return true;
}

zoq_fuzz::plugin_call known_answer_call(const zoq::test::json_value &item) {
    zoq_fuzz::plugin_call call;
    call.num_variables = item["num_variables"].as_u64();
    for (const auto &clause : item["clauses"].items()) {
        std::vector<std::int32_t> literals;
        for (const auto &literal : clause.items())
            literals.push_back(static_cast<std::int32_t>(literal.as_i64()));
        call.clauses.push_back(literals);
    }
    // Only the first eight bytes reach the solver's generator.
    const auto seed = zoq::test::hex_seed(item["seed"].as_string());
    for (std::size_t i = 0; i < 8; ++i) call.seed[i] = seed.bytes[i];
    return call;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR SOLVER_VECTORS_JSON CNF_FILE...\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path out_dir = argv[1];
        std::filesystem::create_directories(out_dir);
        int written = 0;
        const auto doc = zoq::test::load_json(argv[2]);
        for (const auto &item : doc["cases"].items()) {
            const std::string name = "vector-" + item["name"].as_string();
            zoq_fuzz::plugin_call call = known_answer_call(item);
            if (!write_seed(out_dir, name, call)) continue;
            call.refuse_saves = true;
            call.text_choice = 2;
            write_seed(out_dir, name + "-refused", call);
            call.refuse_saves = false;
            call.fail_nth_allocation = 5;
            write_seed(out_dir, name + "-failing", call);
            written += 3;
        }
        for (int i = 3; i < argc; ++i) {
            const zoq_host::cnf_formula formula = zoq_host::read_dimacs_file(argv[i]);
            zoq_fuzz::plugin_call call;
            call.num_variables = formula.num_variables;
            call.clauses = formula.clause_lists();
            const std::string name = "cnf-" + std::filesystem::path(argv[i]).stem().string();
            written += write_seed(out_dir, name, call) ? 1 : 0;
        }
        std::printf("%d seeds in %s\n", written, out_dir.c_str());
        return written > 0 ? 0 : 1;
    } catch (const zoq_host::input_error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "zoq_plugin_call_seeds: %s\n", error.what());
        return 1;
    }
}
