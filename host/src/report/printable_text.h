// Text from results files and the command line as the report's files
// (CSV, SVG) carry it: well-formed UTF-8 kept, so that names read as they
// are, and every control byte, byte that is not UTF-8 and backslash
// written as \xHH (a backslash as \\), so that no ESC reaches a terminal
// or spreadsheet, no newline splits a row, and an XML document stays valid.
#pragma once

#include <string>
#include <string_view>

namespace zoq_report {

std::string printable(std::string_view text);

}  // namespace zoq_report
