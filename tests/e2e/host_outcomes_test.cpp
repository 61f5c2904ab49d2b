// How the reference host classifies what a plug-in does, provoked with the
// scripted stub plug-in (stub_plugin.cpp): a returned error, fuel
// exhaustion, a crash, output, a leak, and plug-ins it cannot load.
#include <gtest/gtest.h>

#include <cstdio>

#include "e2e_support.h"

namespace zoq_e2e {
namespace {

using zoq_host::solve_outcome;
using zoq_host::solve_status;

const std::string stub_path = ZOQ_STUB_PLUGIN_PATH;
const zoq_host::cnf_formula two_variables = formula(2, {{1, 2}});

solve_outcome run_stub(const std::string &behaviour,
                       std::optional<std::int64_t> fuel = std::nullopt) {
    zoq_host::solve_request request = request_for(two_variables, behaviour);
    request.fuel_budget = fuel;
    return zoq_host::solve_isolated(stub_path, request);
}

const std::vector<std::uint8_t> all_true = {1, 1};

TEST(HostOutcomes, ReturnedErrorIsCopiedAndReleased) {
    const solve_outcome isolated = run_stub("error");
    EXPECT_EQ(isolated.status, solve_status::error);
    EXPECT_EQ(isolated.error_message, "stub error");
    EXPECT_TRUE(isolated.saves.empty());

    // In this process too, where a leak checker would see an unreleased
    // error object.
    zoq_host::plugin_library stub(stub_path);
    const solve_outcome here =
        zoq_host::solve_in_process(stub, request_for(two_variables, "error"));
    EXPECT_EQ(here.status, solve_status::error);
    EXPECT_EQ(here.error_message, "stub error");
}

TEST(HostOutcomes, ExhaustionIsReportedWithTheSignatureAndEarlierSaves) {
    const solve_outcome outcome = run_stub("exhaust");
    EXPECT_EQ(outcome.status, solve_status::fuel_exhausted);
    EXPECT_EQ(outcome.runtime_signature, std::optional<std::uint64_t>(0xfedcba9876543210u));
    EXPECT_FALSE(outcome.counters.has_value());
    ASSERT_EQ(outcome.saves.size(), 1u);
    EXPECT_EQ(outcome.saves.front(), all_true);
    EXPECT_TRUE(outcome.last_save_satisfies());
    EXPECT_EQ(outcome.plugin_output, "\nRuntime signature: 18364758544493064720\n");
}

TEST(HostOutcomes, TheFuelBudgetIsStoredBeforeTheCall) {
    const solve_outcome enough = run_stub("charge", 100);
    EXPECT_EQ(enough.status, solve_status::ok);
    ASSERT_TRUE(enough.counters.has_value());
    EXPECT_EQ(enough.counters->fuel_remaining, 95);
    EXPECT_EQ(enough.fuel_used(), std::optional<std::int64_t>(5));

    const solve_outcome exact = run_stub("charge", 5);
    EXPECT_EQ(exact.status, solve_status::ok);

    const solve_outcome short_of = run_stub("charge", 4);
    EXPECT_EQ(short_of.status, solve_status::fuel_exhausted);
    EXPECT_EQ(short_of.fuel_before, std::optional<std::int64_t>(4));
}

TEST(HostOutcomes, WithoutABudgetTheValueAtLoadIsUsed) {
    const solve_outcome outcome = run_stub("charge");
    ASSERT_TRUE(outcome.counters.has_value());
    EXPECT_EQ(outcome.fuel_before, std::optional<std::int64_t>(10000));
    EXPECT_EQ(outcome.counters->fuel_remaining, 9995);
}

TEST(HostOutcomes, ACrashEndsOnlyTheSolveProcess) {
    const solve_outcome outcome = run_stub("crash");
    EXPECT_EQ(outcome.status, solve_status::crashed);
    EXPECT_NE(outcome.error_message.find("signal"), std::string::npos) << outcome.error_message;
    EXPECT_EQ(outcome.saves.size(), 1u);
}

TEST(HostOutcomes, ThePluginsOutputIsCapturedSeparately) {
    const solve_outcome outcome = run_stub("print");
    EXPECT_EQ(outcome.status, solve_status::ok);
    EXPECT_EQ(outcome.plugin_output, "stub output\n");
}

TEST(HostOutcomes, ThePluginsStandardErrorIsCapturedApart) {
    // A fault report is the caller's to show or to record, not the
    // terminal's.
    const solve_outcome outcome = run_stub("fault");
    EXPECT_EQ(outcome.status, solve_status::error);
    EXPECT_EQ(outcome.plugin_errors, "stub fault report\n");
    EXPECT_EQ(outcome.plugin_output, "");
    EXPECT_EQ(run_stub("print").plugin_errors, "");
}

TEST(HostOutcomes, BytesThePluginKeepsAreCounted) {
    EXPECT_EQ(run_stub("save").bytes_left_allocated, 0);
    EXPECT_EQ(run_stub("leak").bytes_left_allocated, 8);
}

TEST(HostOutcomes, AnEmptyTextIsNotHandedOverAsABuffer) {
    // The stub releases a buffer only when the capacity is not 0; the host
    // allocator would abort on the dummy address.
    EXPECT_EQ(run_stub("").status, solve_status::ok);
}

TEST(HostOutcomes, TheTimeLimitEndsTheProcessAndKeepsTheSaves) {
    zoq_host::solve_request request = request_for(two_variables, "hang");
    request.time_limit_seconds = 0.25;
    const solve_outcome outcome = zoq_host::solve_isolated(stub_path, request);
    EXPECT_EQ(outcome.status, solve_status::time_limit);
    EXPECT_NE(outcome.error_message.find("time limit of 0.25 seconds"), std::string::npos)
        << outcome.error_message;
    EXPECT_GE(outcome.seconds, 0.25);
    EXPECT_LT(outcome.seconds, 1.25);
    EXPECT_EQ(outcome.saves.size(), 1u);
}

TEST(HostOutcomes, SavesBeyondTheMemoryLimitAreNotKeptAndTheEarlierOnesStay) {
    // Each report is 100 bytes, and the host's copies share the limit with
    // what the call holds: the host's instance and the laid-out Challenge
    // (a few dozen bytes), the text and the stub's own 100-byte buffer.
    // With a limit of 380 the host keeps two of the three reports.
    const zoq_host::cnf_formula hundred = formula(100, {{1}});
    zoq_host::solve_request request = request_for(hundred, "repeat");
    request.memory_limit = 380;
    const solve_outcome outcome = zoq_host::solve_isolated(stub_path, request);
    EXPECT_EQ(outcome.status, solve_status::memory_limit);
    EXPECT_EQ(outcome.saves.size(), 2u);
    EXPECT_EQ(outcome.saves_not_kept, 1u);
    EXPECT_NE(outcome.error_message.find("memory limit of 380 bytes (the host's copy of the "
                                         "instance, " +
                                         std::to_string(hundred.bytes_held()) +
                                         " bytes, counts against it too)"),
              std::string::npos)
        << outcome.error_message;
}

TEST(HostOutcomes, AnInstanceTheHostCannotLayOutNamesTheLimitAndTheHostsCopy) {
    // One byte beside the host's copy: the Challenge itself does not fit.
    const zoq_host::cnf_formula hundred = formula(100, {{1}});
    zoq_host::solve_request request = request_for(hundred);
    request.memory_limit = hundred.bytes_held() + 1;
    const solve_outcome outcome = zoq_host::solve_isolated(stub_path, request);
    EXPECT_EQ(outcome.status, solve_status::memory_limit);
    EXPECT_NE(outcome.error_message.find("could not lay out the instance of 1 clauses within the "
                                         "memory limit of " +
                                         std::to_string(*request.memory_limit) +
                                         " bytes (the host's copy of the instance, " +
                                         std::to_string(hundred.bytes_held()) +
                                         " bytes, counts against it too)"),
              std::string::npos)
        << outcome.error_message;
}

TEST(PluginLoading, AMissingSymbolIsNamed) {
    try {
        zoq_host::solve_isolated(ZOQ_STUB_WITHOUT_HELP_PATH, request_for(two_variables));
        FAIL() << "loaded a plug-in without help";
    } catch (const zoq_host::plugin_load_error &error) {
        EXPECT_NE(std::string(error.what()).find("'help'"), std::string::npos) << error.what();
    }
    EXPECT_THROW(zoq_host::plugin_library{ZOQ_STUB_WITHOUT_HELP_PATH}, zoq_host::plugin_load_error);
}

TEST(PluginLoading, AMissingFileIsAnError) {
    EXPECT_THROW(zoq_host::solve_isolated("/nonexistent/libzoq.so", request_for(two_variables)),
                 zoq_host::plugin_load_error);
    EXPECT_THROW(zoq_host::help_isolated("/nonexistent/libzoq.so"), zoq_host::plugin_load_error);
}

std::string load_failure_of(const std::string &path) {
    try {
        zoq_host::plugin_library plugin(path);
    } catch (const zoq_host::plugin_load_error &error) {
        return error.what();
    }
    return "(loaded)";
}

TEST(PluginLoading, TheReasonIsTheSystemsOrTheMachineTheFileIsFor) {
    // A 64-byte ELF header of a 64-bit little-endian RISC-V shared object,
    // a machine neither build runs on.
    std::string header(64, '\0');
    header.replace(0, 7,
                   "\x7f"
                   "ELF\x02\x01\x01");
    header[16] = 3;       // ET_DYN
    header[18] = '\xf3';  // EM_RISCV, 243
    const std::string foreign = testing::TempDir() + "zoq-foreign-machine.so";
    std::FILE *file = std::fopen(foreign.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(header.data(), 1, header.size(), file);
    std::fclose(file);
    const struct {
        std::string path;
        const char *fragment;
    } cases[] = {
        {"/nonexistent/libzoq.so", ": No such file or directory"},
        {foreign, ": it is built for riscv, and this zoq runs on "},
        // A bare name is the loader's to find on its search path, not a file
        // in the working directory: the C library loads, and lacks the entry.
        {"libc.so.6", "does not export the symbol 'entry_point'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_NE(load_failure_of(c.path).find(c.fragment), std::string::npos)
            << load_failure_of(c.path);
    }
    std::remove(foreign.c_str());
}

TEST(ExhaustionLine, OnlyACompleteLineCounts) {
    using zoq_host::parse_exhaustion_signature;
    EXPECT_EQ(parse_exhaustion_signature("x\nRuntime signature: 42\n"),
              std::optional<std::uint64_t>(42));
    EXPECT_EQ(parse_exhaustion_signature("\nRuntime signature: 1\n\nRuntime signature: 2\n"),
              std::optional<std::uint64_t>(2));
    EXPECT_EQ(parse_exhaustion_signature("\nRuntime signature: 18446744073709551615\n"),
              std::optional<std::uint64_t>(UINT64_MAX));
    EXPECT_EQ(parse_exhaustion_signature("\nRuntime signature: 18446744073709551616\n"),
              std::nullopt);
    EXPECT_EQ(parse_exhaustion_signature("\nRuntime signature: 42"), std::nullopt);
    EXPECT_EQ(parse_exhaustion_signature("Runtime signature: 42\n"), std::nullopt);
    EXPECT_EQ(parse_exhaustion_signature("\nRuntime signature: -1\n"), std::nullopt);
}

}  // namespace
}  // namespace zoq_e2e
