/*
 * Turns a counted fuel profile into a sorted summary and writes that summary as a text table, as
 * JSON or as a callgrind file. summarize comes first: it computes self and inclusive fuel per
 * function and fixes the order that the three writers follow. The summary points into the profile
 * instead of copying it, so the profile must stay alive and unchanged while a summary of it is in
 * use. Linkage names remain the keys for matching callers with callees; demangled names are for
 * display.
 */
#include "profile/profile_output.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include <cxxabi.h>
#include <nlohmann/json.hpp>

#include "library/text_forms.h"

namespace zoq_host {
namespace {

// What callgrind and its readers show for a callee that is not a metered
// function of the module: an indirect call, or code outside the module.
constexpr char unknown_file[] = "???";
constexpr char indirect_callee[] = "(indirect call)";

// Names come from the plug-in's table: shown without control bytes, so
// that none reaches a terminal or splits a line of the callgrind file.
std::string callee_name(const std::string &linkage_name) {
    // Demangles first and cleans afterwards, so that the text actually shown is what gets checked
    // for control bytes.
    return linkage_name.empty() ? indirect_callee : without_controls(demangle(linkage_name));
}

}  // namespace

// A name that the C++ ABI's demangler rejects, such as that of a C function, comes back unchanged;
// "_Z3addii" becomes "add(int, int)".
std::string demangle(const std::string &linkage_name) {
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, which has to be released with free and not with
    // delete.
    std::unique_ptr<char, decltype(&std::free)> plain(
        abi::__cxa_demangle(linkage_name.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && plain ? std::string(plain.get()) : linkage_name;
}

profile_summary summarize(const fuel_profile &profile, std::uint64_t total_fuel) {
    profile_summary summary;
    summary.total_fuel = total_fuel;
    for (const profile_function &function : profile.functions) {
        function_summary entry;
        // Points at the element inside profile.functions; resizing that vector or destroying the
        // profile would leave the summary dangling.
        entry.function = &function;
        entry.name = without_controls(demangle(function.name));
        entry.self_fuel = function.self_fuel();
        entry.inclusive_fuel = entry.self_fuel;
        // With 100 self fuel, a call site charging 40 in another function and one charging 70 in
        // the function itself, the inclusive fuel is 140. The 70 is left out because self fuel
        // already covers the recursive entries.
        for (const profile_call_site &site : function.call_sites)
            if (site.callee != function.name) entry.inclusive_fuel += site.fuel;
        entry.calls = function.entries;
        summary.self_fuel += entry.self_fuel;
        summary.functions.push_back(std::move(entry));
    }
    // Equal self fuel is ordered by linkage name, because std::sort does not keep the order of
    // equal elements and the output should be the same from run to run.
    std::sort(summary.functions.begin(), summary.functions.end(),
              [](const function_summary &a, const function_summary &b) {
                  if (a.self_fuel != b.self_fuel) return a.self_fuel > b.self_fuel;
                  return a.function->name < b.function->name;
              });
    return summary;
}

std::string profile_table(const profile_summary &summary, std::size_t top) {
    std::string text;
    char line[256];
    std::snprintf(line, sizeof line, "%14s %7s %14s %12s  %s\n", "self fuel", "share", "inclusive",
                  "calls", "function");
    text += line;
    // A top larger than the number of functions shows them all, and 0 leaves just the header, the
    // count of the rest and the total.
    const std::size_t shown = std::min(top, summary.functions.size());
    for (std::size_t i = 0; i < shown; ++i) {
        const function_summary &entry = summary.functions[i];
        // The share is of the plug-in's own total, not of the functions' sum, so the column need
        // not add up to 100%. 250 of 1000 gives 25.00%; a total of zero gives 0 instead of a
        // division by zero.
        const double share = summary.total_fuel == 0
                                 ? 0.0
                                 : 100.0 * double(entry.self_fuel) / double(summary.total_fuel);
        std::snprintf(line, sizeof line, "%14" PRIu64 " %6.2f%% %14" PRIu64 " %12" PRIu64 "  ",
                      entry.self_fuel, share, entry.inclusive_fuel, entry.calls);
        text += line;
        // Appended outside the fixed buffer because a demangled template name can exceed 256
        // bytes, and snprintf would cut it off.
        text += entry.name + "\n";
    }
    if (shown < summary.functions.size()) {
        std::snprintf(line, sizeof line, "%14s  (%zu more functions)\n", "...",
                      summary.functions.size() - shown);
        text += line;
    }
    std::snprintf(line, sizeof line, "%14" PRIu64 " %6.2f%%  total fuel of the solve\n",
                  summary.total_fuel, summary.total_fuel == 0 ? 0.0 : 100.0);
    text += line;
    return text;
}

// Uses ordered_json so that the keys appear in the order written here; the plain json type would
// sort them by name.
std::string profile_json(const profile_summary &summary) {
    nlohmann::ordered_json functions = nlohmann::ordered_json::array();
    for (const function_summary &entry : summary.functions) {
        const profile_function &function = *entry.function;
        nlohmann::ordered_json lines = nlohmann::ordered_json::array();
        for (const profile_line &line : function.lines)
            lines.push_back({{"file", line.file}, {"line", line.line}, {"fuel", line.fuel}});
        nlohmann::ordered_json sites = nlohmann::ordered_json::array();
        for (const profile_call_site &site : function.call_sites)
            sites.push_back({{"file", site.file},
                             {"line", site.line},
                             {"callee", callee_name(site.callee)},
                             {"calls", site.calls},
                             {"inclusive_fuel", site.fuel}});
        functions.push_back({{"name", entry.name},
                             {"linkage_name", function.name},
                             {"file", function.file},
                             {"self_fuel", entry.self_fuel},
                             {"inclusive_fuel", entry.inclusive_fuel},
                             {"calls", entry.calls},
                             {"lines", lines},
                             {"call_sites", sites}});
    }
    nlohmann::ordered_json report = {{"total_fuel", summary.total_fuel}, {"functions", functions}};
    // The replace handler writes U+FFFD for bytes that are not UTF-8, which a file or linkage name
    // may hold; the default handler would throw and lose the whole report.
    return report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// Writes one block per function: its fl= and fn= lines, then the fuel of its source lines, then
// its calls. The format is read line by line and command is copied in as it is, so it must hold no
// newline.
std::string profile_callgrind(const profile_summary &summary, const std::string &command) {
    // Where each metered function is defined, for the callee side of calls.
    std::map<std::string, const profile_function *> by_name;
    // Filled completely before the first block is written, since a function may call one that
    // comes later in the list.
    for (const function_summary &entry : summary.functions)
        by_name[entry.function->name] = entry.function;

    std::string out = "# callgrind format\nversion: 1\ncreator: zoq profile\n";
    out += "cmd: " + command + "\n";
    out += "positions: line\nevents: Fuel\n";
    out += "summary: " + std::to_string(summary.total_fuel) + "\n";
    for (const function_summary &entry : summary.functions) {
        const profile_function &function = *entry.function;
        const std::string own_file = function.file.empty() ? unknown_file : function.file;
        out += "\nfl=" + own_file + "\nfn=" + entry.name + "\n";
        // Lines of inlined code lie in other files: fi= switches to them.
        std::string current = own_file;
        // Writes a file line only when the file changes, and carries the current file over from
        // the source lines to the call sites. In a function of a.cpp, a line from b.h gives
        // "fi=b.h", and the next one from a.cpp gives "fe=a.cpp".
        auto in_file = [&](const std::string &file) {
            const std::string wanted = file.empty() ? unknown_file : file;
            if (wanted != current) {
                out += (wanted == own_file ? "fe=" : "fi=") + wanted + "\n";
                current = wanted;
            }
        };
        for (const profile_line &line : function.lines) {
            in_file(line.file);
            out += std::to_string(line.line) + " " + std::to_string(line.fuel) + "\n";
        }
        for (const profile_call_site &site : function.call_sites) {
            in_file(site.file);
            const auto callee = by_name.find(site.callee);
            const bool metered = callee != by_name.end();
            const std::string callee_file =
                metered && !callee->second->file.empty() ? callee->second->file : unknown_file;
            out += "cfi=" + callee_file + "\ncfn=" + callee_name(site.callee) + "\n";
            out += "calls=" + std::to_string(site.calls) + " " +
                   std::to_string(metered ? callee->second->line : 0) + "\n";
            out += std::to_string(site.line) + " " + std::to_string(site.fuel) + "\n";
        }
    }
    out += "\ntotals: " + std::to_string(summary.total_fuel) + "\n";
    return out;
}

}  // namespace zoq_host
