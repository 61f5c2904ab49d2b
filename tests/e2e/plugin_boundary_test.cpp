// The plug-in's boundary, driven through the reference host: the
// hyperparameter text's ownership and parsing, faults inside the solver,
// allocation failures, refused saves and the help export.  Every call runs
// in a child process that loads the shared object afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e_support.h"
#include "library/child_process.h"
#include "library/instance_generation.h"
#include "library/text_forms.h"

namespace zoq_e2e {
namespace {

using zoq_host::solve_isolated;
using zoq_host::solve_outcome;
using zoq_host::solve_status;

// The solver ran: the all-false report first, a satisfying one last, nothing
// left allocated, the Challenge untouched.
void expect_solved(const solve_outcome &outcome, const zoq_host::cnf_formula &formula) {
    EXPECT_EQ(outcome.status, solve_status::ok) << outcome.error_message;
    ASSERT_FALSE(outcome.saves.empty());
    EXPECT_EQ(outcome.saves.front(), all_false(formula.num_variables));
    EXPECT_TRUE(outcome.last_save_satisfies());
    EXPECT_EQ(outcome.bytes_left_allocated, 0);
    EXPECT_TRUE(outcome.challenge_intact);
}

// A captured fault: the panic error, and nothing left allocated.
void expect_panic(const solve_outcome &outcome) {
    EXPECT_EQ(outcome.status, solve_status::error) << outcome.error_message;
    EXPECT_EQ(outcome.error_message, ZOQ_PANIC_MESSAGE);
    EXPECT_EQ(outcome.bytes_left_allocated, 0);
    EXPECT_TRUE(outcome.challenge_intact);
}

// The text was rejected before the solver ran: nothing was reported.
void expect_rejected_text(const solve_outcome &outcome) {
    expect_panic(outcome);
    EXPECT_TRUE(outcome.saves.empty());
}

std::string nested_arrays(int depth) {
    return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

struct text_case {
    const char *name;
    std::optional<std::string> text;
    bool accepted;
};

const text_case text_cases[] = {
    {"absent", std::nullopt, true},
    {"empty object", "{}", true},
    {"whitespace around one member", " \t{\"a\":1}\r\n", true},
    {"duplicate key", "{\"a\":1,\"a\":2}", true},
    {"nested values", "{\"a\":[1,2.5e3,{\"b\":null}],\"c\":\"\\u00e9\",\"d\":true}", true},
    {"127 levels", nested_arrays(126), true},
    {"128 levels", nested_arrays(127), false},
    // Capacity 0: the dummy address must not be released (it would crash
    // the host allocator), and the solver must not run.
    {"empty text", "", false},
    {"only whitespace", " \n", false},
    {"array", "[]", false},
    {"null", "null", false},
    {"number", "1", false},
    {"string", "\"{}\"", false},
    {"object then a letter", "{} a", false},
    {"two objects", "{}{}", false},
    {"missing closing brace", "{\"a\":1", false},
    {"form feed is not whitespace", "\f{}", false},
};

TEST(HyperparameterText, AcceptedOrRejectedAsAWhole) {
    for (const text_case &c : text_cases) {
        SCOPED_TRACE(c.name);
        const solve_outcome outcome =
            solve_isolated(plugin_path, request_for(small_satisfiable, c.text));
        if (c.accepted)
            expect_solved(outcome, small_satisfiable);
        else
            expect_rejected_text(outcome);
    }
}

// Each file of the JSON conformance suite as the hyperparameter text.
class JsonSuite : public testing::Test {
protected:
    static std::vector<std::filesystem::path> files_starting_with(const std::string &prefix) {
        std::vector<std::filesystem::path> files;
        for (const auto &entry : std::filesystem::directory_iterator(std::string(ZOQ_TEST_DATA) +
                                                                     "/json-suite/test_parsing"))
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    static std::string contents(const std::filesystem::path &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A valid JSON text is an object exactly when it starts with '{'.
    static bool holds_one_object(const std::string &text) {
        const std::size_t first = text.find_first_not_of(" \t\n\r");
        return first != std::string::npos && text[first] == '{';
    }

    static solve_outcome solve_with(const std::string &text) {
        return solve_isolated(plugin_path, request_for(small_satisfiable, text));
    }
};

TEST_F(JsonSuite, AcceptedFilesHoldingAnObjectRunTheSolver) {
    const auto files = files_starting_with("y_");
    ASSERT_GT(files.size(), 90u);
    for (const auto &file : files) {
        SCOPED_TRACE(file.filename().string());
        const std::string text = contents(file);
        const solve_outcome outcome = solve_with(text);
        if (holds_one_object(text))
            expect_solved(outcome, small_satisfiable);
        else
            expect_rejected_text(outcome);
    }
}

TEST_F(JsonSuite, RejectedFilesGiveThePanicError) {
    const auto files = files_starting_with("n_");
    ASSERT_GT(files.size(), 180u);
    for (const auto &file : files) {
        SCOPED_TRACE(file.filename().string());
        expect_rejected_text(solve_with(contents(file)));
    }
}

TEST_F(JsonSuite, ImplementationDefinedFilesEitherWayWithoutCrashOrLeak) {
    const auto files = files_starting_with("i_");
    ASSERT_GT(files.size(), 20u);
    for (const auto &file : files) {
        SCOPED_TRACE(file.filename().string());
        const solve_outcome outcome = solve_with(contents(file));
        if (outcome.status == solve_status::ok)
            expect_solved(outcome, small_satisfiable);
        else
            expect_rejected_text(outcome);
    }
}

struct bad_challenge_case {
    const char *name;
    zoq_host::cnf_formula formula;
};

TEST(SolverFaults, BadLiteralFaultsAfterTheAllFalseReport) {
    const bad_challenge_case cases[] = {
        {"literal beyond the variables", formula(3, {{1, 2}, {-1, 4}})},
        {"negative literal beyond the variables", formula(3, {{-4}})},
        {"literal 0", formula(3, {{1, 0, 2}})},
        {"smallest 32-bit literal", formula(3, {{INT32_MIN}})},
        {"no variables, one literal", formula(0, {{1}})},
    };
    for (const bad_challenge_case &c : cases) {
        SCOPED_TRACE(c.name);
        const solve_outcome outcome = solve_isolated(plugin_path, request_for(c.formula));
        expect_panic(outcome);
        ASSERT_EQ(outcome.saves.size(), 1u);
        EXPECT_EQ(outcome.saves.front(), all_false(c.formula.num_variables));
    }
}

TEST(SolverFaults, VariableCountOfTwoToThe63FaultsBeforeAnyReport) {
    const zoq_host::cnf_formula huge = formula(std::uint64_t{1} << 63, {});
    const solve_outcome outcome = solve_isolated(plugin_path, request_for(huge));
    expect_panic(outcome);
    EXPECT_TRUE(outcome.saves.empty());
}

// Fail each allocation of one call in turn, the text's parse included, until
// a call makes fewer allocations than the chosen one.
TEST(AllocationFailure, EveryFailedAllocationGivesThePanicErrorAndReleasesEverything) {
    zoq_host::seed_bytes seed{};
    seed[0] = 7;
    const zoq_host::cnf_formula instance =
        zoq_host::generate_formula(seed, zoq_challenges::satisfiability::Track{20, 4000});
    zoq_host::solve_request request =
        request_for(instance, "{\"a\":[1,2,{\"b\":\"c\"}],\"d\":\"e\",\"a\":{}}");
    request.seed = seed;

    constexpr std::uint64_t limit = 2000;
    std::uint64_t n = 1;
    for (; n < limit; ++n) {
        request.fail_nth_allocation = n;
        const solve_outcome outcome = solve_isolated(plugin_path, request);
        SCOPED_TRACE("allocation " + std::to_string(n));
        if (outcome.allocator.injected_failures == 0) {
            EXPECT_EQ(outcome.status, solve_status::ok) << outcome.error_message;
            EXPECT_EQ(outcome.bytes_left_allocated, 0);
            break;
        }
        expect_panic(outcome);
        EXPECT_EQ(outcome.allocator.handled_failures, 1u);
    }
    EXPECT_LT(n, limit);
    EXPECT_GT(n, 3u) << "the call should allocate for the text, the map and the solver";
}

TEST(SaveCallback, RefusedSavesAreReleasedAndTheSolveSucceeds) {
    zoq_host::solve_request request = request_for(small_satisfiable);
    request.reply = zoq_host::save_reply::refuse;
    const solve_outcome outcome = solve_isolated(plugin_path, request);
    expect_solved(outcome, small_satisfiable);
    EXPECT_GE(outcome.saves.size(), 2u);
    EXPECT_EQ(outcome.refused_saves_released, outcome.saves.size());
}

TEST(SaveCallback, ReportsBeforeAFaultStayWithTheHost) {
    // Both fixed-variable units are fine; the literal 9 faults after the
    // all-false report.
    const zoq_host::cnf_formula faulting = formula(2, {{1}, {2}, {9}});
    zoq_host::solve_request request = request_for(faulting);
    request.reply = zoq_host::save_reply::refuse;
    const solve_outcome outcome = solve_isolated(plugin_path, request);
    expect_panic(outcome);
    EXPECT_EQ(outcome.saves.size(), 1u);
    EXPECT_EQ(outcome.refused_saves_released, 1u);
}

TEST(HelpExport, PrintsTheFixedLineOncePerCall) {
    const zoq_host::help_result result = zoq_host::help_isolated(plugin_path, 2);
    EXPECT_TRUE(result.completed) << result.ended;
    EXPECT_EQ(result.output, "No help information available.\nNo help information available.\n");
}

// The help runs on the budget of a solve without --fuel, not on the 10,000
// fuel the plug-in carries at load: calls that together charge more than
// that still all print.
TEST(HelpExport, RunsPastTheBudgetAtLoad) {
    constexpr unsigned calls = 5000;
    const zoq_host::help_result result = zoq_host::help_isolated(plugin_path, calls);
    EXPECT_TRUE(result.completed) << result.ended;
    std::string expected;
    for (unsigned i = 0; i < calls; ++i) expected += "No help information available.\n";
    EXPECT_EQ(result.output, expected);
}

// What a child process that loads the plug-in writes on standard error,
// and how it ended; `body` runs there with standard output on `stdout_path`.
struct fault_report {
    std::string error_output;
    zoq_host::child_result child;
};

fault_report error_output_of(const char *stdout_path,
                             const std::function<void(zoq_host::plugin_library &)> &body) {
    std::FILE *errors = std::tmpfile();
    EXPECT_NE(errors, nullptr);
    fault_report report;
    report.child = zoq_host::run_in_child([&](int) {
        dup2(fileno(errors), STDERR_FILENO);
        const int out = open(stdout_path, O_WRONLY);
        dup2(out, STDOUT_FILENO);
        zoq_host::plugin_library plugin(plugin_path);
        body(plugin);
    });
    std::rewind(errors);
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, errors)) > 0)
        report.error_output.append(buffer, got);
    std::fclose(errors);
    return report;
}

TEST(FaultReports, AFailedParseNamesTheBoundarysPlace) {
    const fault_report report = error_output_of("/dev/null", [](zoq_host::plugin_library &plugin) {
        const solve_outcome outcome =
            zoq_host::solve_in_process(plugin, request_for(small_satisfiable, "[1]"));
        if (outcome.status != solve_status::error) std::abort();
    });
    EXPECT_TRUE(report.child.exited()) << report.child.how_it_ended();
    EXPECT_EQ(report.error_output.rfind("fault at zoq-binary/src/entry_point:25:102:\n"
                                        "called `Result::unwrap()` on an `Err` value: ",
                                        0),
              0u)
        << report.error_output;
}

TEST(FaultReports, HelpOnAnUnwritableStandardOutputCannotUnwind) {
    const fault_report report =
        error_output_of("/dev/full", [](zoq_host::plugin_library &plugin) { plugin.help()(); });
    EXPECT_TRUE(WIFSIGNALED(report.child.wait_status) &&
                WTERMSIG(report.child.wait_status) == SIGABRT)
        << report.child.how_it_ended();
    // The fault's report, then the runtime's word on it (an emulator may
    // add its own line about the abort after that).
    const std::size_t fault = report.error_output.find("failed printing to stdout: ");
    const std::size_t cannot_unwind =
        report.error_output.find("\npanic in a function that cannot unwind\n");
    EXPECT_NE(fault, std::string::npos) << report.error_output;
    EXPECT_NE(cannot_unwind, std::string::npos) << report.error_output;
    EXPECT_LT(fault, cannot_unwind) << report.error_output;
}

TEST(MemoryLimit, ARefusedRequestIsReportedWithTheLimit) {
    // The all-false report alone needs a megabyte.
    const zoq_host::cnf_formula wide = formula(1 << 20, {{1, -2}});
    zoq_host::solve_request request = request_for(wide);
    request.memory_limit = 65536;
    const solve_outcome outcome = solve_isolated(plugin_path, request);
    EXPECT_EQ(outcome.status, solve_status::memory_limit);
    // What is held then is the laid-out Challenge of one two-literal clause:
    // its clause list and its literals count against the limit too, as
    // does the host's own copy of the instance, which the message names.
    EXPECT_EQ(outcome.error_message,
              "the memory limit of 65536 bytes refused a request of 1048576 bytes (32 bytes held "
              "then, besides the host's copy of the instance, " +
                  std::to_string(wide.bytes_held()) +
                  " bytes, which counts against the limit too)");
    EXPECT_TRUE(outcome.saves.empty());
    EXPECT_EQ(outcome.bytes_left_allocated, 0);

    // Well within the limit the call is as without one.
    zoq_host::solve_request within = request_for(small_satisfiable);
    within.memory_limit = std::uint64_t{1} << 30;
    expect_solved(solve_isolated(plugin_path, within), small_satisfiable);
}

TEST(MemoryCounters, BalanceAfterACallOnAFreshlyLoadedPlugin) {
    // Without metering nothing counts memory.
    if (!ZOQ_METERING_ENABLED) GTEST_SKIP() << "built without metering";
    // The host allocated the text and the plug-in released it, so current
    // usage ends below zero by the text's size.
    const struct {
        std::optional<std::string> text;
        std::int64_t current;
    } cases[] = {{std::nullopt, 0}, {"{}", -2}, {" {\"a\": [1, 2]} ", -15}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.value_or("(absent)"));
        const solve_outcome outcome =
            solve_isolated(plugin_path, request_for(small_satisfiable, c.text));
        ASSERT_TRUE(outcome.counters.has_value());
        EXPECT_EQ(outcome.counters->curr_memory_usage, c.current);
        EXPECT_LE(outcome.counters->max_memory_usage, outcome.counters->total_memory_usage);
    }
}

TEST(InProcess, RepeatedCallsReportTheSameAndReleaseEverything) {
    zoq_host::plugin_library plugin(plugin_path);
    const solve_outcome first =
        zoq_host::solve_in_process(plugin, request_for(small_satisfiable, "{}"));
    const solve_outcome second =
        zoq_host::solve_in_process(plugin, request_for(small_satisfiable, "{}"));
    expect_solved(first, small_satisfiable);
    expect_solved(second, small_satisfiable);
    EXPECT_EQ(first.saves, second.saves);
    const solve_outcome isolated =
        solve_isolated(plugin_path, request_for(small_satisfiable, "{}"));
    EXPECT_EQ(first.saves, isolated.saves);
}

}  // namespace
}  // namespace zoq_e2e
