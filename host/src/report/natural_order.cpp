/*
 * Orders names by walking both at once, taking digit runs as whole numbers and other characters
 * singly, and lets the first difference decide.
 */
#include "report/natural_order.h"

#include <cctype>
#include <string_view>

namespace zoq_report {
namespace {

// isdigit is undefined for most negative values, which a plain char may hold.
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string_view digits_at(const std::string &text, std::size_t &at) {
    const std::size_t start = at;
    while (at < text.size() && is_digit(text[at])) ++at;
    return std::string_view(text).substr(start, at - start);
}

std::string_view without_leading_zeros(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

}  // namespace

bool natural_less(const std::string &left, const std::string &right) {
    std::size_t i = 0, j = 0;
    while (i < left.size() && j < right.size()) {
        if (is_digit(left[i]) && is_digit(right[j])) {
            const std::string_view a = digits_at(left, i), b = digits_at(right, j);
            const std::string_view a_value = without_leading_zeros(a),
                                   b_value = without_leading_zeros(b);
            // With the zeros gone, more digits mean a larger number and equal lengths compare as
            // text, so nothing can overflow: 2 against 10 is one digit against two.
            if (a_value.size() != b_value.size()) return a_value.size() < b_value.size();
            if (a_value != b_value) return a_value < b_value;
            if (a.size() != b.size()) return a.size() < b.size();
            continue;
        }
        if (left[i] != right[j]) return left[i] < right[j];
        ++i;
        ++j;
    }
    // At least one side is used up here; a prefix comes first, and equal names give false.
    return left.size() - i < right.size() - j;
}

}  // namespace zoq_report
