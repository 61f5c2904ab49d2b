// Names in the order people number them: uf50-2 before uf50-10.
#pragma once

#include <string>

namespace zoq_report {

// Compares runs of digits by their value (leading zeros break ties, fewer
// first) and everything else character by character.
bool natural_less(const std::string &left, const std::string &right);

}  // namespace zoq_report
