/*
 * Turns the profile table of a loaded plug-in into a fuel_profile and carries such a profile as
 * text. read_profile_table checks each record, adds up records of one name in sorted maps, and
 * then copies out the entries that counted something. The text form is nested JSON arrays without
 * keys, read back by position, so profile_to_wire and profile_from_wire must keep the same order
 * of elements.
 */
#include "profile/profile_data.h"

#include <map>
#include <stdexcept>
#include <tuple>

#include <nlohmann/json.hpp>

namespace zoq_host {
namespace {

// A std::string must not be built from a null pointer, so a null name becomes an empty string,
// which also works as a map key.
std::string text_or_empty(const char *text) { return text != nullptr ? text : ""; }

// One function's counts while the records are read, keyed so that records
// of one name add up line by line and site by site.
struct merged_function {
    std::string file;
    std::uint64_t line = 0;
    std::uint64_t entries = 0;
    std::map<std::pair<std::string, std::uint64_t>, std::uint64_t> line_fuel;
    std::map<std::tuple<std::string, std::uint64_t, std::string>,
             std::pair<std::uint64_t, std::uint64_t>>
        sites;  // calls, fuel
};

}  // namespace

// Adds up the line counts only; the fuel recorded at call sites is not part of it.
std::uint64_t profile_function::self_fuel() const {
    std::uint64_t fuel = 0;
    for (const profile_line &line : lines) fuel += line.fuel;
    return fuel;
}

fuel_profile read_profile_table(const zoq_profile_table &table) {
    // The loop below stops only when it meets table.end exactly, so a range that runs backwards
    // has to be refused first.
    if (table.begin == nullptr || table.end < table.begin)
        throw std::runtime_error("the plug-in's profile table has no records");
    std::map<std::string, merged_function> merged;
    for (const zoq_profile_function *record = table.begin; record != table.end; ++record) {
        // Comes before the other fields are used, because their meaning depends on the layout.
        if (record->layout != ZOQ_PROFILE_LAYOUT)
            throw std::runtime_error("the plug-in's profile table is not of this host's layout");
        // A null table is accepted as long as its count is zero.
        if (record->counters == nullptr || (record->line_count != 0 && record->lines == nullptr) ||
            (record->call_site_count != 0 && record->call_sites == nullptr))
            throw std::runtime_error("a record of the plug-in's profile table lacks its tables");
        // One flat array holds all counts of the record: entries first, then one fuel count per
        // line, then a pair of calls and fuel per call site. With 3 lines and 2 sites, index 0 is
        // the entries, 1 to 3 are the lines, 4 and 5 the first site, 6 and 7 the second.
        const std::uint64_t *counters = record->counters;
        merged_function &function = merged[text_or_empty(record->name)];
        // File and line are overwritten, so the last record of a name decides them, while the
        // counts add up.
        function.file = text_or_empty(record->file);
        function.line = record->line;
        function.entries += counters[0];
        for (std::uint64_t i = 0; i < record->line_count; ++i) {
            const zoq_profile_line &line = record->lines[i];
            // A new key starts at zero, so the same addition serves for the first record and for
            // later ones.
            function.line_fuel[{text_or_empty(line.file), line.line}] += counters[1 + i];
        }
        const std::uint64_t *site_counters = counters + 1 + record->line_count;
        for (std::uint64_t k = 0; k < record->call_site_count; ++k) {
            const zoq_profile_call_site &site = record->call_sites[k];
            auto &[calls, fuel] =
                function.sites[{text_or_empty(site.file), site.line, text_or_empty(site.callee)}];
            calls += site_counters[2 * k];
            fuel += site_counters[2 * k + 1];
        }
    }

    fuel_profile profile;
    // The map is ordered by name, which gives the profile its order.
    for (auto &[name, function] : merged) {
        if (function.entries == 0) continue;
        profile_function out;
        out.name = name;
        out.file = function.file;
        out.line = function.line;
        out.entries = function.entries;
        for (const auto &[where, fuel] : function.line_fuel)
            if (fuel != 0) out.lines.push_back({where.first, where.second, fuel});
        // Sites are kept by their call count, not their fuel: a site that was called but charged
        // nothing stays in the profile.
        for (const auto &[where, counts] : function.sites)
            if (counts.first != 0)
                out.call_sites.push_back({std::get<0>(where), std::get<1>(where),
                                          std::get<2>(where), counts.first, counts.second});
        profile.functions.push_back(std::move(out));
    }
    return profile;
}

std::string profile_to_wire(const fuel_profile &profile) {
    nlohmann::json functions = nlohmann::json::array();
    for (const profile_function &function : profile.functions) {
        nlohmann::json lines = nlohmann::json::array();
        // The braces make a JSON array such as ["a.cpp", 12, 340]; nlohmann would make an object
        // only if every element were a pair starting with a string.
        for (const profile_line &line : function.lines)
            lines.push_back({line.file, line.line, line.fuel});
        nlohmann::json sites = nlohmann::json::array();
        for (const profile_call_site &site : function.call_sites)
            sites.push_back({site.file, site.line, site.callee, site.calls, site.fuel});
        functions.push_back(
            {function.name, function.file, function.line, function.entries, lines, sites});
    }
    return functions.dump();
}

fuel_profile profile_from_wire(const std::string &text) {
    fuel_profile profile;
    try {
        for (const nlohmann::json &function : nlohmann::json::parse(text)) {
            profile_function out;
            // at throws when an element is missing and get when a string stands where a number
            // belongs or the reverse; the handler below turns both into std::runtime_error.
            out.name = function.at(0).get<std::string>();
            out.file = function.at(1).get<std::string>();
            out.line = function.at(2).get<std::uint64_t>();
            out.entries = function.at(3).get<std::uint64_t>();
            for (const nlohmann::json &line : function.at(4))
                out.lines.push_back({line.at(0).get<std::string>(), line.at(1).get<std::uint64_t>(),
                                     line.at(2).get<std::uint64_t>()});
            for (const nlohmann::json &site : function.at(5))
                out.call_sites.push_back(
                    {site.at(0).get<std::string>(), site.at(1).get<std::uint64_t>(),
                     site.at(2).get<std::string>(), site.at(3).get<std::uint64_t>(),
                     site.at(4).get<std::uint64_t>()});
            profile.functions.push_back(std::move(out));
        }
    } catch (const nlohmann::json::exception &error) {
        throw std::runtime_error(std::string("malformed profile from the solve process: ") +
                                 error.what());
    }
    return profile;
}

}  // namespace zoq_host
