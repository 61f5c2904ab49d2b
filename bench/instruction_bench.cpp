// zoq_instruction_bench: a fixed amount of solver work, for counting the
// instructions it executes (scripts/bench.sh runs it under qemu-aarch64
// with the instruction-counting plug-in of bench/qemu/).
//
// Usage: zoq_instruction_bench (plain|metered|unmetered) VARIABLES CALLS
//
// Generates instance 0 of the benchmark's instances of VARIABLES variables,
// counts its flips with one plain solve, then solves it CALLS more times:
// with the plain solver in-process, or through entry_point of the metered
// (libzoq.so) or unmetered plug-in of this build.  It prints the flips of
// one solve.  Two runs that differ only in CALLS differ in the instructions
// of exactly that many solves, so their difference over the flips gives
// instructions per flip of a whole solve, set-up included.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "bench_instances.h"
#include "bench_plugin.h"
#include "satisfiability/records.h"
#include "satisfiability/sat_varnel/mod.h"

namespace {

namespace sat_varnel = zoq_algorithms::satisfiability::sat_varnel;
using namespace zoq_bench;

std::uint64_t plain_flips(const Challenge &challenge) {
    const zoq_save_solution_table table = discarding_table();
    return sat_varnel::solve(*challenge.as_abi(), nullptr, table).flips;
}

std::optional<std::uint64_t> number(const char *text, std::uint64_t low, std::uint64_t high) {
    char *end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || text[0] == '-' || value < low || value > high)
        return std::nullopt;
    return value;
}

int usage(const char *why) {
    std::fprintf(stderr,
                 "zoq_instruction_bench: %s\n"
                 "usage: zoq_instruction_bench (plain|metered|unmetered) VARIABLES CALLS\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) return usage("three arguments expected");
    const char *variant = argv[1];
    const bool plain = std::strcmp(variant, "plain") == 0;
    const bool metered = std::strcmp(variant, "metered") == 0;
    if (!plain && !metered && std::strcmp(variant, "unmetered") != 0)
        return usage("the variant is plain, metered or unmetered");
    const auto variables = number(argv[2], 1, 10'000'000);
    if (!variables) return usage("VARIABLES must be 1 to 10000000");
    const auto calls = number(argv[3], 0, 1000);
    if (!calls) return usage("CALLS must be 0 to 1000");

    // Loaded in every run, whatever CALLS is, so that loading cancels out.
    std::unique_ptr<plugin> loaded;
    if (!plain)
        loaded =
            std::make_unique<plugin>(metered ? ZOQ_METERED_PLUGIN_PATH : ZOQ_UNMETERED_PLUGIN_PATH);
    const Challenge challenge = benchmark_instance(*variables, 0);
    const std::uint64_t flips = plain_flips(challenge);
    for (std::uint64_t call = 0; call < *calls; ++call) {
        if (plain)
            plain_flips(challenge);
        else
            loaded->solve(*challenge.as_abi());
    }
    std::printf("flips: %" PRIu64 "\n", flips);
    return 0;
}
