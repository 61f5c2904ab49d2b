#include "evaluation/natural_order.h"

#include <cstddef>

namespace zoq_evaluation {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t digit_run_end(std::string_view text, std::size_t at) {
    while (at < text.size() && is_digit(text[at])) ++at;
    return at;
}

// Compares two runs of digits by value: without their leading zeros, the
// longer is larger, and runs of one length compare as text.
int compare_numbers(std::string_view a, std::string_view b) {
    const auto strip = [](std::string_view run) {
        const std::size_t first = run.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : run.substr(first);
    };
    const std::string_view x = strip(a), y = strip(b);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

}  // namespace

bool natural_less(std::string_view a, std::string_view b) {
    int tie = 0;  // the first difference in the length of equal numbers
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            const std::size_t end_a = digit_run_end(a, i), end_b = digit_run_end(b, j);
            const std::string_view run_a = a.substr(i, end_a - i), run_b = b.substr(j, end_b - j);
            if (const int order = compare_numbers(run_a, run_b); order != 0) return order < 0;
            if (tie == 0 && run_a.size() != run_b.size())
                tie = run_a.size() < run_b.size() ? -1 : 1;
            i = end_a;
            j = end_b;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    if (tie != 0) return tie < 0;
    return a < b;
}

}  // namespace zoq_evaluation
