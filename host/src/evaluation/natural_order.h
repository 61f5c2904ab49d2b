// The order people expect of instance names: runs of digits compare as
// numbers, so uf50-2 comes before uf50-10 (and uf20-02 before uf20-010).
#pragma once

#include <string_view>

namespace zoq_evaluation {

// A strict weak order: digit runs of equal value but different length
// ("01", "1") are then told apart by their length, and texts that are still
// equal by their bytes.
bool natural_less(std::string_view a, std::string_view b);

}  // namespace zoq_evaluation
