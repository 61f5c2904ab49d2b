// The evaluation and report pieces below the command line: run seeds,
// tracks with a range, shards, the results file and the statistics.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "evaluation/evaluation_config.h"
#include "evaluation/natural_order.h"
#include "evaluation/progress_meter.h"
#include "evaluation/results_file.h"
#include "evaluation/run_seeds.h"
#include "evaluation/track_sweep.h"
#include "library/input_error.h"
#include "report/results_set.h"
#include "report/run_statistics.h"
#include "report/svg_chart.h"

namespace {

using zoq_host::input_error;

// The set keeps only the first 16 characters of each seed's text, so two runs whose seeds part
// ways later than that count as one and the size falls short of 20000.
TEST(RunSeeds, DistinctInTheSolversBytesAndMovedByEveryBaseByte) {
    const zoq_host::seed_bytes base{};
    std::set<std::string> prefixes;
    for (std::uint64_t run = 0; run < 20000; ++run)
        prefixes.insert(zoq_host::seed_text(zoq_evaluation::run_seed(base, run)).substr(0, 16));
    EXPECT_EQ(prefixes.size(), 20000u);

    const zoq_host::seed_bytes first = zoq_evaluation::run_seed(base, 0);
    for (std::size_t byte = 0; byte < 32; ++byte) {
        // A fresh copy of base for each round keeps the change to a single byte, so a failure
        // names the one byte that had no effect.
        zoq_host::seed_bytes changed = base;
        changed[byte] = 1;
        const zoq_host::seed_bytes moved = zoq_evaluation::run_seed(changed, 0);
        // Only the leading 8 of the 32 bytes are compared: a base byte that moved nothing but the
        // later ones would fail here.
        EXPECT_NE(std::vector(moved.begin(), moved.begin() + 8),
                  std::vector(first.begin(), first.begin() + 8))
            << "base byte " << byte;
    }
}

// At most one key carries FIRST:LAST:STEP, and LAST is a bound, not a value that must be hit:
// 100:250:100 gives 100 and 200, since 300 is past 250. The canonical text puts num_variables
// first whatever order the input used, as the second case shows.
TEST(TrackSweep, ExpandsOneRange) {
    struct accepted {
        const char *text;
        std::vector<std::uint64_t> values;
        const char *canonical;
    };
    const accepted cases[] = {
        {"num_variables=200,clause_ratio_permille=4200",
         {4200},
         "num_variables=200,clause_ratio_permille=4200"},
        {"clause_ratio_permille=3800:4400:100,num_variables=200",
         {3800, 3900, 4000, 4100, 4200, 4300, 4400},
         "num_variables=200,clause_ratio_permille=3800:4400:100"},
        {"num_variables=100:250:100,clause_ratio_permille=4000",
         {100, 200},
         "num_variables=100:250:100,clause_ratio_permille=4000"},
        {"num_variables=7:7:1,clause_ratio_permille=4000",
         {7},
         "num_variables=7:7:1,clause_ratio_permille=4000"},
    };
    for (const accepted &each : cases) {
        const zoq_evaluation::track_sweep sweep = zoq_evaluation::parse_track_sweep(each.text);
        std::vector<std::uint64_t> values;
        // Without a range swept_key is empty and must not be dereferenced. The fallback reads the
        // clause ratio, so a new case without a range has to list its ratio as the expected value.
        for (const auto &track : sweep.tracks)
            values.push_back(sweep.swept_key ? zoq_evaluation::swept_value(track, *sweep.swept_key)
                                             : track.clause_ratio_permille);
        EXPECT_EQ(values, each.values) << each.text;
        EXPECT_EQ(sweep.text, each.canonical);
    }
}

// Each text is paired with a fragment of the message it must cause, so a refusal for the wrong
// reason fails too. The range 0:1000000:1 would give 1000001 values. In 4294967290:4294967300:5
// the third value, 4294967300, is above 4294967295, the largest unsigned 32-bit number.
TEST(TrackSweep, RefusesMalformedRanges) {
    const std::pair<const char *, const char *> cases[] = {
        {"num_variables=200,clause_ratio_permille=4400:3800:100", "starts above its end"},
        {"num_variables=200,clause_ratio_permille=3800:4400:0", "step of 0"},
        {"num_variables=200,clause_ratio_permille=3800:4400", "is not FIRST:LAST:STEP"},
        {"num_variables=200,clause_ratio_permille=1:2:3:4", "is not FIRST:LAST:STEP"},
        {"num_variables=200,clause_ratio_permille=a:4400:100", "three unsigned decimal numbers"},
        {"num_variables=1:2:1,clause_ratio_permille=1:2:1", "only one value may be a range"},
        {"num_variables=200,clause_ratio_permille=0:1000000:1", "more than 1000 values"},
        {"num_variables=200,colour=1:2:1", "unknown key 'colour'"},
        {"num_variables=200,clause_ratio_permille=4294967290:4294967300:5",
         "clause_ratio_permille must be"},
        {"num_variables=200", "clause_ratio_permille is missing"},
    };
    for (const auto &[text, fragment] : cases) {
        try {
            zoq_evaluation::parse_track_sweep(text);
            ADD_FAILURE() << text << " was accepted";
        } catch (const input_error &error) {
            EXPECT_NE(std::string(error.what()).find(fragment), std::string::npos) << error.what();
        }
    }
}

// A shard is written INDEX/COUNT with the index counted from 1, so 0/3 and 4/3 are both out of
// range.
TEST(Shard, ParsesAndHoldsEveryRunOnce) {
    for (const char *text : {"0/3", "4/3", "1/0", "1", "a/3", "1/3/", "-1/3"})
        EXPECT_THROW(zoq_evaluation::parse_shard(text), input_error) << text;
    // The pairs include no runs at all and fewer runs than shards: with 1 run in 7 shards, six of
    // them hold nothing and the totals must still come to 1.
    for (std::uint64_t runs : {0, 1, 5, 6, 7, 100}) {
        for (std::uint64_t count : {1, 2, 3, 7}) {
            std::uint64_t held = 0, counted = 0;
            for (std::uint64_t index = 1; index <= count; ++index) {
                const auto shard = zoq_evaluation::parse_shard(std::to_string(index) + "/" +
                                                               std::to_string(count));
                counted += shard.runs_held(runs);
                // Two routes to the same total: holds is asked about each run in turn, while
                // runs_held gives a shard's share in one step. If the two rules drift apart, one
                // of the sums below misses runs.
                for (std::uint64_t run = 0; run < runs; ++run) held += shard.holds(run);
            }
            EXPECT_EQ(held, runs);
            EXPECT_EQ(counted, runs) << runs << " runs in " << count << " shards";
        }
    }
}

// Gives each test a new directory with no results file in it yet. Tests either let results_file
// create the file or put exact bytes there with write, then compare contents byte for byte.
class ResultsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/zoq-results-XXXXXX";
        directory_ = mkdtemp(pattern);
        path_ = directory_ + "/results.jsonl";
    }
    void TearDown() override {
        // The file goes first because rmdir removes only an empty directory.
        std::remove(path_.c_str());
        rmdir(directory_.c_str());
    }

    std::string contents() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before the next line of a test opens it. Earlier contents are replaced.
    void write(const std::string &text) const { std::ofstream(path_, std::ios::binary) << text; }

    // Opens the file and returns the rows it handed over.
    std::vector<nlohmann::json> open_rows(const nlohmann::ordered_json &configuration) const {
        std::vector<nlohmann::json> rows;
        // The constructor does all the work here: it checks the configuration and passes the rows
        // to the callback. The object is local, so the file is released again on return and a test
        // can call this repeatedly.
        zoq_evaluation::results_file file(
            path_, configuration, grows_only(configuration),
            [&](const nlohmann::json &row, std::uint64_t) { rows.push_back(row); });
        return rows;
    }

    // The check zoq evaluate makes, down to its bones: the same line, or
    // one with more runs, which then takes the old one's place.
    static zoq_evaluation::results_file::configuration_check grows_only(
        const nlohmann::ordered_json &configuration) {
        // The round trip through text turns the ordered object into a plain json value, the type
        // of found, whose comparison ignores the order of keys. The lambda owns its copy and can
        // outlive the argument.
        return
            [expected = nlohmann::json::parse(configuration.dump())](const nlohmann::json &found) {
                // Three outcomes: false keeps the line as it is, true has it replaced by the new
                // configuration, and an exception refuses the file.
                if (found == expected) return false;
                // With runs made equal, a remaining difference must lie in another key. Found 4
                // against expected 9 returns true; found 5 against expected 4 throws, because a
                // file may not shrink.
                nlohmann::json rest = found;
                rest["runs"] = expected["runs"];
                if (rest != expected || found["runs"] > expected["runs"])
                    throw input_error("differs in runs");
                return true;
            };
    }

    const nlohmann::ordered_json configuration_ = {{"zoq_evaluate", 2}, {"runs", 4}};
    std::string directory_, path_;
};

TEST_F(ResultsFile, CreatesResumesAndCutsATornLastLine) {
    {
        // The inner block closes the file before it is read back and opened again below.
        zoq_evaluation::results_file file(path_, configuration_, grows_only(configuration_),
                                          [](const nlohmann::json &, std::uint64_t) {});
        file.append(R"({"run":0})");
        file.append(R"({"run":1})");
    }
    const std::string whole = contents();
    EXPECT_EQ(whole, configuration_.dump() + "\n{\"run\":0}\n{\"run\":1}\n");
    EXPECT_EQ(open_rows(configuration_).size(), 2u);
    // Resuming an intact file must not change a byte of it.
    EXPECT_EQ(contents(), whole);

    // A row without its closing newline, as an interrupted write leaves it. It is not handed over,
    // and opening the file cuts it off.
    write(whole + R"({"run":2,"sat)");
    EXPECT_EQ(open_rows(configuration_).size(), 2u);
    EXPECT_EQ(contents(), whole);

    // Killed while the configuration line itself was being written.
    write(configuration_.dump().substr(0, 10));
    // Ten characters that begin the expected configuration line count as a torn start, so the file
    // is begun anew. Other text without a newline is refused, as the next test shows.
    EXPECT_TRUE(open_rows(configuration_).empty());
    EXPECT_EQ(contents(), configuration_.dump() + "\n");
}

// Covers a configuration with more runs than asked for, text of another kind, a complete but
// unreadable row, and a line one byte over the limit. The last has no newline either, but its
// length gets it refused instead of cut as a torn row.
TEST_F(ResultsFile, RefusesWhatIsNotItsOwnAndLeavesItAlone) {
    const std::string other =
        nlohmann::ordered_json({{"zoq_evaluate", 2}, {"runs", 5}}).dump() + "\n";
    const std::pair<std::string, const char *> cases[] = {
        {other, "differs in runs"},
        {"shopping list\n", "not a results file"},
        {"no newline at all", "not a results file"},
        {"[1,2]\n", "not a results file"},
        {configuration_.dump() + "\nnot json\n", "line 2: not a JSON object"},
        {configuration_.dump() + "\n" + std::string(zoq_evaluation::max_line_bytes + 1, 'x'),
         "longer than"},
    };
    for (const auto &[text, fragment] : cases) {
        write(text);
        try {
            open_rows(configuration_);
            ADD_FAILURE() << "accepted " << text.substr(0, 40);
        } catch (const input_error &error) {
            EXPECT_NE(std::string(error.what()).find(fragment), std::string::npos) << error.what();
        }
        // Checked after each refusal: the file must hold exactly what was written, with no torn
        // end cut and no configuration line added.
        EXPECT_EQ(contents(), text);
    }
}

TEST_F(ResultsFile, GrowsByTakingTheNewConfigurationLineAndKeepingTheRows) {
    const std::string rows = "{\"run\":0}\n{\"run\":3}\n";
    // Three things at once: a configuration of 4 runs that has to become 9, two whole rows to
    // keep, and a torn third row to drop.
    write(configuration_.dump() + "\n" + rows + "{\"run\":1,\"sat");
    const nlohmann::ordered_json grown = {{"zoq_evaluate", 2}, {"runs", 9}};
    {
        zoq_evaluation::results_file file(path_, grown, grows_only(grown),
                                          [](const nlohmann::json &, std::uint64_t) {});
        EXPECT_TRUE(file.dropped_torn_line());
        // The grown file is the one held and locked.
        EXPECT_THROW(open_rows(grown), input_error);
        file.append(R"({"run":5})");
    }
    // The kept rows follow the new line unchanged and in their old order, and the appended row
    // starts where the torn one was cut.
    EXPECT_EQ(contents(), grown.dump() + "\n" + rows + "{\"run\":5}\n");
    // Counts the directory's entries: only the results file itself may remain.
    const auto entries = std::distance(std::filesystem::directory_iterator(directory_),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1) << "the grown copy was left beside the file";
}

// The configuration is the same, so only the lock can cause the refusal. Both writers live in one
// process, which means a lock owned by the process as a whole, such as fcntl's record locks, would
// let the second one in.
TEST_F(ResultsFile, KeepsASecondWriterOut) {
    zoq_evaluation::results_file first(path_, configuration_, grows_only(configuration_),
                                       [](const nlohmann::json &, std::uint64_t) {});
    EXPECT_THROW(open_rows(configuration_), input_error);
}

TEST_F(ResultsFile, CutsOffARowThatDidNotFit) {
    {
        zoq_evaluation::results_file file(path_, configuration_, grows_only(configuration_),
                                          [](const nlohmann::json &, std::uint64_t) {});
    }
    const std::string before = contents();
    // In a child, whose file size limit lets only part of the row through,
    // as a full disk would.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ kills the process. Ignored, it lets the write fail with an error that
        // append can report.
        signal(SIGXFSZ, SIG_IGN);
        zoq_evaluation::results_file file(path_, configuration_, grows_only(configuration_),
                                          [](const nlohmann::json &, std::uint64_t) {});
        // Set after the file is open, so that only the append meets it. At most 10 bytes of the
        // 100-character row fit.
        const rlimit limit{before.size() + 10, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            file.append(std::string(100, 'r'));
        } catch (const std::runtime_error &) {
            // _exit leaves the child without returning into the test framework, so TearDown does
            // not delete the parent's directory. It also runs no destructors: the partial row must
            // already have been cut by append itself.
            _exit(3);
        }
        // Reached only when append returned normally; the parent then sees status 0 and fails the
        // test.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3)
        << "the failed write was not reported";
    EXPECT_EQ(contents(), before);
}

// The table is in strictly ascending order. Its last two numbers are 2^64 - 1 and 2^64, so a
// comparison that first converts to 64 bits would not do. uf50-010 stands before uf50-10a because
// the text after the equal numbers decides before their length does.
TEST(NaturalOrder, NumbersCompareByValue) {
    // Each text before the next.
    // Equal numbers told apart by their length only when all else is equal.
    const char *ordered[] = {"",
                             "uf20-1",
                             "uf20-01",
                             "uf20-02",
                             "uf20-010",
                             "uf50-2",
                             "uf50-10",
                             "uf50-010",
                             "uf50-10a",
                             "uf50-10b",
                             "uf50-100",
                             "uf250-1",
                             "uuf50-1",
                             "x18446744073709551615",
                             "x18446744073709551616"};
    // Compares all pairs in both directions, and each text with itself, which must not be less
    // than itself.
    for (std::size_t i = 0; i < std::size(ordered); ++i)
        for (std::size_t j = 0; j < std::size(ordered); ++j)
            EXPECT_EQ(zoq_evaluation::natural_less(ordered[i], ordered[j]), i < j)
                << ordered[i] << " against " << ordered[j];
}

TEST(ResultsSet, GroupsByConfigurationAndByInstanceInNaturalOrder) {
    // Two evaluations (hyperparameters or none) of one set of three
    // instances, and a third of a track.
    zoq_report::results_set set;
    // The order of the calls matters: the groups expected below are indices into configurations, 0
    // to 4 from these calls and 5 for the track.
    const auto add = [&](const char *hyperparameters, const char *path, const char *hash) {
        zoq_report::configuration made;
        made.identity = {{"hyperparameters_hash",
                          hyperparameters ? nlohmann::json(hyperparameters) : nlohmann::json()},
                         {"track", nullptr},
                         {"instance_hash", hash}};
        made.instance = path;
        made.instance_hash = hash;
        set.configurations.push_back(made);
    };
    add(nullptr, "set/uf50-10.cnf", "h10");
    add(nullptr, "set/uf50-2.cnf", "h2");
    add("x", "moved/uf50-2.cnf", "h2");
    add("x", "set/uf50-10.cnf", "h10");
    add(nullptr, "set/uf50-1.cnf", "h1");
    zoq_report::configuration track;
    track.identity = {{"track", "num_variables=50,clause_ratio_permille=4200"}};
    track.instance = "num_variables=50,clause_ratio_permille=4200";
    set.configurations.push_back(track);

    using groups = std::vector<std::vector<std::size_t>>;
    // Groups appear in the order of their earliest member, and members in natural order of their
    // paths: 4, 1, 0 are uf50-1, uf50-2 and uf50-10. The instance hash does not separate
    // configurations.
    EXPECT_EQ(set.by_configuration(), (groups{{4, 1, 0}, {2, 3}, {5}}));
    // Here the hash joins them and the path does not: 2 and 1 share h2 although one lies under
    // moved/, which sorts before set/. The track has no hash and stays alone.
    EXPECT_EQ(set.by_instance(), (groups{{0, 3}, {2, 1}, {4}, {5}}));
}

TEST(Statistics, WilsonInterval) {
    struct expected {
        std::uint64_t successes, trials;
        double low, high;
    };
    // Values from the closed form, to four places.
    const expected cases[] = {
        {0, 10, 0.0, 0.2775},        {5, 10, 0.2366, 0.7634}, {10, 10, 0.7225, 1.0},
        {873, 1000, 0.8509, 0.8922}, {1, 1, 0.2065, 1.0},
    };
    // The tolerance is half a unit in the fourth place. For 0 of 10 the upper end is z^2 / (10 +
    // z^2) with z = 1.96, or 3.84 / 13.84 = 0.2775.
    for (const expected &each : cases) {
        const zoq_report::interval got = zoq_report::wilson_interval(each.successes, each.trials);
        EXPECT_NEAR(got.low, each.low, 5e-5) << each.successes << "/" << each.trials;
        EXPECT_NEAR(got.high, each.high, 5e-5) << each.successes << "/" << each.trials;
    }
    // With no trials there is no proportion to divide out, and the answer is the whole range from
    // 0 to 1.
    const zoq_report::interval none = zoq_report::wilson_interval(0, 0);
    EXPECT_EQ(none.low, 0);
    EXPECT_EQ(none.high, 1);
}

// The rank is p times the count, rounded up, and the result is one of the values, not a mean of
// two: 0.9 of 4 is 3.6, so rank 4 and 40. The values are passed in ascending order.
TEST(Statistics, NearestRankPercentiles) {
    const std::vector<std::int64_t> values{10, 20, 30, 40};
    EXPECT_EQ(zoq_report::nearest_rank(values, 0.5), 20);
    EXPECT_EQ(zoq_report::nearest_rank(values, 0.9), 40);
    EXPECT_EQ(zoq_report::nearest_rank(values, 0.25), 10);
    EXPECT_EQ(zoq_report::nearest_rank(values, 1.0), 40);
    EXPECT_EQ(zoq_report::nearest_rank(std::vector<std::int64_t>{7}, 0.5), 7);
}

// Only the discordant pairs enter: the smaller count's binomial tail at one half, doubled and held
// at 1. For 5 against 5 the doubled tail is 2 * 638 / 1024, above 1, hence 1.0.
TEST(Statistics, ExactMcNemar) {
    struct expected {
        std::uint64_t only_first, only_second;
        double p;
    };
    const expected cases[] = {
        {0, 0, 1.0},
        {5, 5, 1.0},
        {1, 9, 2.0 * 11 / 1024},      // 2 (C(10,0) + C(10,1)) / 2^10
        {0, 20, 2.0 / 1048576},       // 2 / 2^20
        {9, 1, 2.0 * 11 / 1024},      // symmetric
        {40, 60, 0.056887933640969},  // two-sided binomial tail, n = 100
    };
    // The tolerance scales with p, since a fixed one wide enough for 1.0 would accept nearly
    // anything for 2 / 2^20.
    for (const expected &each : cases)
        EXPECT_NEAR(zoq_report::mcnemar_exact_p(each.only_first, each.only_second), each.p,
                    each.p * 1e-9 + 1e-15)
            << each.only_first << " against " << each.only_second;
    // Far beyond where 2^-n underflows a double.
    EXPECT_GT(zoq_report::mcnemar_exact_p(5000, 5100), 0.3);
    EXPECT_LT(zoq_report::mcnemar_exact_p(5000, 6000), 1e-15);
}

// A line as wide as the terminal can make it wrap, so the last column stays free. The figures here
// are 49 characters long and need at least 50 columns to appear whole.
TEST(ProgressMeter, TheBarLineNeverFillsTheTerminalsWidth) {
    using zoq_evaluation::progress_meter;
    const std::string figures = "512/1000 runs, 431 solved, 61.2 runs/s, 0:08 left";
    for (std::size_t columns = progress_meter::min_columns; columns <= 200; ++columns) {
        const std::string line = progress_meter::bar_line(figures, 512, 1000, columns);
        EXPECT_LT(line.size(), columns) << columns;
        // The figures whole where they fit, the bar only beside them.
        if (figures.size() < columns) EXPECT_NE(line.find(figures), std::string::npos) << columns;
        if (line.front() == '[') EXPECT_EQ(line.substr(line.find("] ") + 2), figures) << columns;
    }
    // Too narrow for the figures: they are cut to 29 characters, one less than the width, and no
    // bar is drawn.
    EXPECT_EQ(progress_meter::bar_line(figures, 512, 1000, 30), figures.substr(0, 29));
    // 22 columns leave 21 characters: 8 for the figures, a space, two brackets and 10 cells. Half
    // of 10 gives five cells filled, then the arrow head.
    EXPECT_EQ(progress_meter::bar_line("1/2 runs", 1, 2, 22), "[=====>    ] 1/2 runs");
    // However wide the terminal, the bar stops at 40 cells, and a finished one has no arrow head.
    EXPECT_EQ(progress_meter::bar_line("2/2 runs", 2, 2, 200).substr(0, 42),
              "[" + std::string(40, '=') + "]");
}

TEST(Statistics, LogRankWithoutASolveIsNoTest) {
    // Each sample is given as the lengths of its solved runs and the number left unsolved. With no
    // solve in either there is no event to compare, so the result is empty.
    EXPECT_FALSE(zoq_report::log_rank_test({}, 5, {}, 7));
    // Every run solved at one length: nothing to tell the samples apart by.
    EXPECT_FALSE(zoq_report::log_rank_test({3, 3}, 0, {3}, 0));
    // One sample solving every run first: far from chance.
    const auto apart = zoq_report::log_rank_test({1, 2, 3, 4, 5, 6, 7, 8}, 0, {}, 8);
    // Asserted, not expected, because the next lines dereference the result.
    ASSERT_TRUE(apart);
    // All 8 solves fall in the first sample. By chance it would get 8/16 + 7/15 + ... + 1/9, about
    // 2.7, with the second sample's 8 runs still unsolved at each step.
    EXPECT_EQ(apart->observed_first, 8);
    EXPECT_LT(apart->p_value, 0.001);
}

TEST(NaturalOrder, NumbersByValue) {
    // Digits are compared as whole numbers first: 50 is less than 500, so even
    // uf50-99999999999999999999, which is past 64 bits, stands before uf500-1. A digit sorts
    // before a letter, which puts ufa last.
    const std::vector<std::string> ordered = {"uf50-1.cnf",   "uf50-2.cnf",
                                              "uf50-02.cnf",  "uf50-10.cnf",
                                              "uf50-10a.cnf", "uf50-99999999999999999999.cnf",
                                              "uf500-1.cnf",  "ufa"};
    for (std::size_t i = 0; i < ordered.size(); ++i)
        for (std::size_t j = 0; j < ordered.size(); ++j)
            EXPECT_EQ(zoq_evaluation::natural_less(ordered[i], ordered[j]), i < j)
                << ordered[i] << " against " << ordered[j];
}

TEST(SvgChart, LegendPastTenCurvesKeepsThemApart) {
    zoq_report::chart drawn;
    drawn.log_x = true;
    // The scale is logarithmic, so the lower end has to be above 0.
    drawn.x_min = 20;
    drawn.x_max = 5000;
    for (int i = 0; i < 12; ++i) {
        zoq_report::chart_series curve;
        curve.label = "curve " + std::to_string(i) + std::string(80, 'x');
        curve.points = {{20, 0}};
        curve.steps = true;
        drawn.series.push_back(curve);
    }
    const std::string svg = zoq_report::render_svg(drawn);
    // The eleventh and twelfth curves repeat the first colours with a dash,
    // the labels are cut to their column, and the decades have ticks
    // between them (50, 200, 500, ...).
    EXPECT_NE(svg.find("stroke-dasharray=\"7 3\""), std::string::npos);
    // The full run of 80 characters may not appear anywhere in the output, so a label written out
    // uncut fails here.
    EXPECT_EQ(svg.find(std::string(80, 'x')), std::string::npos);
    // The angle brackets tie each number to a whole text element: 20 is not found inside 200 or in
    // a coordinate. From 1000 on the ticks are written with a k.
    for (const char *tick : {">20<", ">50<", ">100<", ">200<", ">1k<", ">2k<", ">5k<"})
        EXPECT_NE(svg.find(tick), std::string::npos) << tick;
}

}  // namespace
