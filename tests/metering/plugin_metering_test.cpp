// The shipped plug-in's metering, end to end through the reference host:
// loading and unloading, fuel and signature of real solves, exhaustion, and
// the memory counters after a call.  Solves run in child processes that
// load the shared object afresh, as the host runs them.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_run.h"
#include "library/instance_generation.h"
#include "library/plugin_library.h"
#include "library/solve_run.h"
#include "library/text_forms.h"

namespace zoq_metering_test {
namespace {

using zoq_host::solve_isolated;
using zoq_host::solve_outcome;
using zoq_host::solve_request;
using zoq_host::solve_status;

// Runs the built plug-in through the host and checks what its metering leaves behind. Most tests
// build a request on one shared formula, pass it to solve_isolated, and compare the outcome's
// status, fuel, signature, saves and memory counters with those of another run or with fixed
// values. The loading test instead opens the shared object itself in a forked child and reports
// through printed text. Because runs are compared with each other, the formula has to be the same
// in each of them.
const std::string plugin_path = ZOQ_PLUGIN_PATH;
// The same sources compiled and linked again, separately.
const std::string second_build_path = ZOQ_SECOND_BUILD_PLUGIN_PATH;
// Serves as the control: the same solves, with counters that must stay at their initial values.
const std::string unmetered_path = ZOQ_UNMETERED_PLUGIN_PATH;
// A hyperparameter text that the plug-in accepts beside "{}".
#ifndef ZOQ_ACCEPTED_HYPERPARAMETERS
#define ZOQ_ACCEPTED_HYPERPARAMETERS R"({"noise": 0.5, "tags": ["a", "b"]})"
#endif

// Meant to be far more than a solve of the shared formula uses, so that only the tests with small
// budgets run out.
constexpr std::int64_t large_budget = 1'000'000'000'000;

zoq_host::cnf_formula generated(std::uint64_t num_variables) {
    zoq_host::seed_bytes seed{};
    // A fixed pattern (1, 4, 7, ...) instead of a random seed, so that separate test runs measure
    // the same formula.
    for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<std::uint8_t>(3 * i + 1);
    return zoq_host::generate_formula(seed, {num_variables, 4200});
}

const zoq_host::cnf_formula &instance() {
    // Built on first use and kept until the process ends, since requests hold a pointer to it.
    static const zoq_host::cnf_formula formula = generated(200);
    return formula;
}

solve_request request(std::optional<std::int64_t> budget,
                      std::optional<std::string> hyperparameters = std::nullopt) {
    solve_request r;
    // A pointer to the shared static, not to a local, so the request stays valid after this
    // function returns.
    r.formula = &instance();
    r.fuel_budget = budget;
    r.hyperparameters = std::move(hyperparameters);
    return r;
}

// --- Loading and unloading ----------------------------------------------

// The addresses in the loaded object's .init_array and .fini_array, read
// from the section headers of its file and the relocated arrays in memory.
std::vector<void (*)()> start_and_end_functions(const std::string &path, void *handle) {
    // The file is needed for the section headers, which the loader need not map into memory.
    std::ifstream file(path, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::vector<void (*)()> functions;
    // An unreadable or truncated file gives an empty list, which the caller's check on the printed
    // count reports.
    if (image.size() < sizeof(Elf64_Ehdr)) return functions;
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), image.data() + header.e_shoff,
                header.e_shnum * sizeof(Elf64_Shdr));
    // Section names are offsets into this string table, itself one of the sections.
    const char *names = image.data() + sections[header.e_shstrndx].sh_offset;

    link_map *map = nullptr;
    // The link map supplies l_addr, the difference between the addresses in the file and those in
    // memory.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) return functions;
    for (const Elf64_Shdr &section : sections) {
        const std::string name = names + section.sh_name;
        if (name != ".init_array" && name != ".fini_array") continue;
        // Read from memory because the loader has relocated these entries; the values in the file
        // are not yet callable addresses.
        const auto *entries = reinterpret_cast<void (*const *)()>(map->l_addr + section.sh_addr);
        // An entry is one pointer, so a section of 16 bytes holds two functions on a 64-bit
        // target.
        for (std::size_t i = 0; i < section.sh_size / sizeof(void *); ++i)
            functions.push_back(entries[i]);
    }
    return functions;
}

TEST(PluginMetering, LoadingAndUnloadingChangeNoCounter) {
    const child_result child = run_in_child([](int) {
        void *handle = dlopen(plugin_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // A failed load prints nothing, so the parent's comparison of the output fails.
        if (!handle) return;
        auto counter = [handle](const char *name) {
            // Looks the symbol up and reads it afresh on each call, so the second print shows the
            // values at that moment. The signature is read as signed too and converted back for
            // printing.
            return *static_cast<std::int64_t *>(dlsym(handle, name));
        };
        auto print_counters = [&] {
            std::printf("%lld %llu %lld %lld %lld\n",
                        static_cast<long long>(counter("__fuel_remaining")),
                        static_cast<unsigned long long>(counter("__runtime_signature")),
                        static_cast<long long>(counter("__curr_memory_usage")),
                        static_cast<long long>(counter("__total_memory_usage")),
                        static_cast<long long>(counter("__max_memory_usage")));
        };
        // After loading: the initialisers have run.
        print_counters();
        // What unloading runs, run here while the counters can still be read.
        const std::vector<void (*)()> functions = start_and_end_functions(plugin_path, handle);
        // This runs the initialisers a second time and the finalisers early. If one of them were
        // metered, its commit would change the fuel or the signature in the second line.
        for (void (*function)() : functions) function();
        print_counters();
        std::printf("%zu functions\n", functions.size());
        dlclose(handle);
    });
    ASSERT_TRUE(child.exited());
    ASSERT_EQ(child.exit_status(), 0);
    // The expected line in printing order: initial fuel, initial signature, then the current,
    // total and peak memory usage.
    const std::string at_load = "10000 " + std::to_string(0x5a6f71536174u) + " 0 0 0\n";
    // Both prints must match, the one after loading and the one after the functions ran.
    EXPECT_EQ(child.output.substr(0, 2 * at_load.size()), at_load + at_load);
    EXPECT_NE(child.output.find(" functions\n"), std::string::npos);
    // With no functions found, the second line of counters would prove nothing.
    EXPECT_EQ(child.output.find("0 functions\n"), std::string::npos) << child.output;
}

// --- Fuel and signature of a solve ---------------------------------------

TEST(PluginMetering, ASolveChargesFuelAndGivesAReproducibleSignature) {
    const solve_outcome first = solve_isolated(plugin_path, request(large_budget));
    ASSERT_EQ(first.status, solve_status::ok) << first.error_message;
    ASSERT_TRUE(first.counters.has_value());
    const std::int64_t used = *first.fuel_used();
    EXPECT_GT(used, 0);
    EXPECT_LT(first.counters->fuel_remaining, large_budget);
    // The constant is the signature's initial value, so an equal result would mean that nothing
    // was mixed in.
    EXPECT_NE(first.counters->runtime_signature, 0x5a6f71536174u);

    // Another process, and another build of the same sources.
    for (const std::string &path : {plugin_path, second_build_path}) {
        SCOPED_TRACE(path);
        const solve_outcome again = solve_isolated(path, request(large_budget));
        ASSERT_EQ(again.status, solve_status::ok) << again.error_message;
        ASSERT_TRUE(again.counters.has_value());
        // Fuel must agree exactly, not roughly, across processes and builds.
        EXPECT_EQ(again.fuel_used(), std::optional<std::int64_t>(used));
        EXPECT_EQ(again.counters->runtime_signature, first.counters->runtime_signature);
        EXPECT_EQ(again.saves, first.saves);
    }
}

TEST(PluginMetering, TheUnmeteredBuildSolvesAlikeAndChargesNothing) {
    const solve_outcome metered = solve_isolated(plugin_path, request(large_budget));
    const solve_outcome unmetered = solve_isolated(unmetered_path, request(large_budget));
    ASSERT_EQ(unmetered.status, solve_status::ok) << unmetered.error_message;
    ASSERT_TRUE(unmetered.counters.has_value());
    // The unmetered build still exports the counters, so the host can read them, but no code
    // charges to them.
    EXPECT_EQ(unmetered.fuel_used(), std::optional<std::int64_t>(0));
    EXPECT_EQ(unmetered.counters->runtime_signature, 0x5a6f71536174u);
    EXPECT_EQ(unmetered.counters->max_memory_usage, 0);
    // Equal saves show that the inserted code does not alter what the solver computes.
    EXPECT_EQ(unmetered.saves, metered.saves);
}

TEST(PluginMetering, ATinyBudgetEndsTheProcessWithTheSignatureLine) {
    for (std::int64_t budget : {0, 10, 1000}) {
        SCOPED_TRACE(budget);
        const solve_outcome outcome = solve_isolated(plugin_path, request(budget));
        EXPECT_EQ(outcome.status, solve_status::fuel_exhausted);
        // Asserted first because the next check dereferences the optional.
        ASSERT_TRUE(outcome.runtime_signature.has_value());
        EXPECT_EQ(outcome.plugin_output, exhaustion_line(*outcome.runtime_signature));
        // Reproducible, like every other run.
        const solve_outcome again = solve_isolated(plugin_path, request(budget));
        // The output contains the signature, so equal text means that both runs had mixed in the
        // same values when they stopped.
        EXPECT_EQ(again.plugin_output, outcome.plugin_output);
    }
}

TEST(PluginMetering, TheBudgetThatASolveNeedsIsExactlyEnough) {
    const solve_outcome measured = solve_isolated(plugin_path, request(large_budget));
    ASSERT_EQ(measured.status, solve_status::ok) << measured.error_message;
    // Fuel used is the budget minus what remains, so it can serve as a budget itself.
    const std::int64_t needed = *measured.fuel_used();

    const solve_outcome exact = solve_isolated(plugin_path, request(needed));
    EXPECT_EQ(exact.status, solve_status::ok) << exact.error_message;
    ASSERT_TRUE(exact.counters.has_value());
    // Zero left is still a success; only going below zero exhausts the budget. If a solve needed
    // 5000, a budget of 5000 would end at 0 and pass, while 4999 would end the process.
    EXPECT_EQ(exact.counters->fuel_remaining, 0);
    // The signature depends on the path taken, not on the size of the budget.
    EXPECT_EQ(exact.counters->runtime_signature, measured.counters->runtime_signature);

    const solve_outcome short_by_one = solve_isolated(plugin_path, request(needed - 1));
    EXPECT_EQ(short_by_one.status, solve_status::fuel_exhausted);
}

// --- Memory counters after a call ------------------------------------------

TEST(PluginMetering, ASuccessfulCallReleasesEverythingItCounted) {
    const solve_outcome outcome = solve_isolated(plugin_path, request(large_budget));
    ASSERT_EQ(outcome.status, solve_status::ok) << outcome.error_message;
    ASSERT_TRUE(outcome.counters.has_value());
    // Holds because the request carries no hyperparameter text; releasing one would take the usage
    // below zero, as the next test shows.
    EXPECT_EQ(outcome.counters->curr_memory_usage, 0);
    EXPECT_GT(outcome.counters->total_memory_usage, 0);
    EXPECT_GT(outcome.counters->max_memory_usage, 0);
    // The peak is a value that the current usage once had, and that cannot exceed the sum of all
    // additions.
    EXPECT_LE(outcome.counters->max_memory_usage, outcome.counters->total_memory_usage);
}

TEST(PluginMetering, TheHostsTextIsReleasedButWasNeverCounted) {
    // The host allocated the text (capacity equal to its length); the
    // plug-in releases it, which counts as -capacity.
    for (const std::string text : {"{}", ZOQ_ACCEPTED_HYPERPARAMETERS}) {
        SCOPED_TRACE(text);
        const solve_outcome outcome = solve_isolated(plugin_path, request(large_budget, text));
        ASSERT_EQ(outcome.status, solve_status::ok) << outcome.error_message;
        ASSERT_TRUE(outcome.counters.has_value());
        // For \"{}\" the expected value is -2. The cast comes first because size() is unsigned and
        // the result must be negative.
        EXPECT_EQ(outcome.counters->curr_memory_usage, -static_cast<std::int64_t>(text.size()));
        // This figure includes the host's own allocation, so it reaches zero only if the text
        // really was released.
        EXPECT_EQ(outcome.bytes_left_allocated, 0);
    }
}

TEST(PluginMetering, AFaultInsideTheSolverLeavesNothingAllocated) {
    // Fail one allocation after another until a call needs no more.
    int faults = 0;
    // Each n is a fresh run that fails a later allocation than the one before; the upper limit
    // only bounds the loop.
    for (std::uint64_t n = 1; n < 200; ++n) {
        SCOPED_TRACE(n);
        solve_request r = request(large_budget);
        r.fail_nth_allocation = n;
        const solve_outcome outcome = solve_isolated(plugin_path, r);
        ASSERT_TRUE(outcome.counters.has_value()) << outcome.error_message;
        // No injected failure means that the call made fewer than n allocations, so every failure
        // point has been covered.
        if (outcome.allocator.injected_failures == 0) break;
        ++faults;
        EXPECT_EQ(outcome.status, solve_status::error);
        // A failed allocation has to come back to the host as an ordinary error with this message,
        // not as a crash.
        EXPECT_EQ(outcome.error_message, ZOQ_PANIC_MESSAGE);
        EXPECT_EQ(outcome.bytes_left_allocated, 0);
        // Every counted block was released again; only the request that
        // failed stays counted, since accounting precedes the call.
        EXPECT_NE(outcome.counters->curr_memory_usage, 0);
        EXPECT_LE(outcome.counters->curr_memory_usage, outcome.counters->total_memory_usage);
    }
    // Without this the test would pass even if the very first run had injected no failure.
    EXPECT_GT(faults, 0);
}

}  // namespace
}  // namespace zoq_metering_test
