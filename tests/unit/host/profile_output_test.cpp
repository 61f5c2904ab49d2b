// The host's side of the fuel profile, on tables laid out by hand as the
// profiling build lays them out: records of one name add up, functions that
// never ran drop out, inclusive fuel leaves out a function's calls of
// itself, and the reports (table, JSON, callgrind) carry the same numbers.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "profile/profile_data.h"
#include "profile/profile_output.h"

namespace {

using zoq_host::fuel_profile;

// `leaf` is an inline function kept in two units (two records); `_Z4walkv`
// calls it and itself; `_Z6unusedv` never ran.
struct hand_made_table {
    const zoq_profile_line leaf_lines[2] = {{"leaf.h", 3}, {"leaf.h", 4}};
    const zoq_profile_line walk_lines[2] = {{"walk.cpp", 10}, {"leaf.h", 3}};
    const zoq_profile_call_site walk_sites[3] = {
        {"walk.cpp", 11, "_Z4leafi"}, {"walk.cpp", 12, "_Z4walkv"}, {"walk.cpp", 13, nullptr}};
    // entries, lines..., (calls, fuel) per site
    std::uint64_t leaf_first[3] = {4, 40, 8};
    std::uint64_t leaf_second[3] = {1, 10, 2};
    std::uint64_t walk[1 + 2 + 6] = {2, 30, 5, 5, 60, 1, 35, 0, 0};
    std::uint64_t unused[2] = {0, 0};
    const zoq_profile_line unused_line[1] = {{"walk.cpp", 20}};
    std::vector<zoq_profile_function> records;

    hand_made_table() {
        records = {
            {ZOQ_PROFILE_LAYOUT, "_Z4leafi", "leaf.h", 2, 2, leaf_lines, 0, nullptr, leaf_first},
            {ZOQ_PROFILE_LAYOUT, "_Z4walkv", "walk.cpp", 9, 2, walk_lines, 3, walk_sites, walk},
            {ZOQ_PROFILE_LAYOUT, "_Z6unusedv", "walk.cpp", 19, 1, unused_line, 0, nullptr, unused},
            {ZOQ_PROFILE_LAYOUT, "_Z4leafi", "leaf.h", 2, 2, leaf_lines, 0, nullptr, leaf_second},
        };
    }
    zoq_profile_table table() const { return {records.data(), records.data() + records.size()}; }
};

// leaf: 40 + 8 + 10 + 2 = 60 self; walk: 30 + 5 = 35 self, 35 + 60 = 95
// inclusive (its 35 in recursive calls is in the outer calls already).
constexpr std::uint64_t total_fuel = 95;

TEST(FuelProfile, RecordsOfOneNameAddUpAndUnusedFunctionsDropOut) {
    const hand_made_table made;
    const fuel_profile profile = zoq_host::read_profile_table(made.table());
    ASSERT_EQ(profile.functions.size(), 2u);
    const zoq_host::profile_function &leaf = profile.functions[0];
    EXPECT_EQ(leaf.name, "_Z4leafi");
    EXPECT_EQ(leaf.entries, 5u);
    ASSERT_EQ(leaf.lines.size(), 2u);
    EXPECT_EQ(leaf.lines[0].fuel, 50u);
    EXPECT_EQ(leaf.lines[1].fuel, 10u);
    const zoq_host::profile_function &walk = profile.functions[1];
    // The indirect site was never called: it is left out.
    ASSERT_EQ(walk.call_sites.size(), 2u);
    EXPECT_EQ(walk.call_sites[0].callee, "_Z4leafi");
    EXPECT_EQ(walk.call_sites[0].calls, 5u);
    EXPECT_EQ(walk.call_sites[1].callee, "_Z4walkv");

    // Carried from the solve process unchanged.
    const fuel_profile back = zoq_host::profile_from_wire(zoq_host::profile_to_wire(profile));
    EXPECT_EQ(zoq_host::profile_to_wire(back), zoq_host::profile_to_wire(profile));
    EXPECT_THROW(zoq_host::profile_from_wire("[[\"name\"]]"), std::runtime_error);
}

TEST(FuelProfile, ForeignOrBrokenRecordsAreRefused) {
    hand_made_table made;
    made.records[1].layout ^= 1;
    EXPECT_THROW(zoq_host::read_profile_table(made.table()), std::runtime_error);
    made.records[1].layout ^= 1;
    made.records[1].counters = nullptr;
    EXPECT_THROW(zoq_host::read_profile_table(made.table()), std::runtime_error);
    EXPECT_THROW(zoq_host::read_profile_table({nullptr, nullptr}), std::runtime_error);
}

TEST(FuelProfile, SummaryReportsAgree) {
    const hand_made_table made;
    const fuel_profile profile = zoq_host::read_profile_table(made.table());
    const zoq_host::profile_summary summary = zoq_host::summarize(profile, total_fuel);
    EXPECT_EQ(summary.self_fuel, total_fuel);
    ASSERT_EQ(summary.functions.size(), 2u);
    EXPECT_EQ(summary.functions[0].name, "leaf(int)");  // most self fuel first
    EXPECT_EQ(summary.functions[0].inclusive_fuel, 60u);
    EXPECT_EQ(summary.functions[1].name, "walk()");
    EXPECT_EQ(summary.functions[1].inclusive_fuel, 95u);
    EXPECT_EQ(summary.functions[1].calls, 2u);

    const std::string table = zoq_host::profile_table(summary, 1);
    EXPECT_NE(table.find("leaf(int)"), std::string::npos) << table;
    EXPECT_EQ(table.find("walk()"), std::string::npos) << table;
    EXPECT_NE(table.find("(1 more functions)"), std::string::npos) << table;
    EXPECT_NE(table.find("95 100.00%  total fuel"), std::string::npos) << table;

    const auto json = nlohmann::json::parse(zoq_host::profile_json(summary));
    EXPECT_EQ(json["total_fuel"], total_fuel);
    EXPECT_EQ(json["functions"][1]["name"], "walk()");
    EXPECT_EQ(json["functions"][1]["self_fuel"], 35u);
    EXPECT_EQ(json["functions"][1]["inclusive_fuel"], 95u);
    EXPECT_EQ(json["functions"][1]["lines"][0]["file"], "leaf.h");
    EXPECT_EQ(json["functions"][1]["call_sites"][0]["callee"], "leaf(int)");

    // walk's lines in leaf.h come under fi=, its own under fe=; the call of
    // leaf names leaf's file and definition line.
    const std::string callgrind = zoq_host::profile_callgrind(summary, "zoq profile test");
    const char *expected =
        "\nfl=walk.cpp\nfn=walk()\nfi=leaf.h\n3 5\nfe=walk.cpp\n10 30\n"
        "cfi=leaf.h\ncfn=leaf(int)\ncalls=5 2\n11 60\n"
        "cfi=walk.cpp\ncfn=walk()\ncalls=1 9\n12 35\n";
    EXPECT_NE(callgrind.find(expected), std::string::npos) << callgrind;
    EXPECT_NE(callgrind.find("events: Fuel\nsummary: 95\n"), std::string::npos) << callgrind;
}

}  // namespace
