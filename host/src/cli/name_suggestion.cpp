#include "cli/name_suggestion.h"

#include <algorithm>
#include <climits>

namespace zoq_cli {
namespace {

// Most edits for a suggestion: more than this and the name is not a typo.
constexpr std::size_t most_edits = 2;

// The optimal string alignment distance: insertions, deletions,
// substitutions and transpositions of adjacent characters.
std::size_t edit_distance(const std::string &a, const std::string &b) {
    const std::size_t rows = a.size() + 1, columns = b.size() + 1;
    std::vector<std::size_t> d(rows * columns);
    const auto at = [&](std::size_t i, std::size_t j) -> std::size_t & {
        return d[i * columns + j];
    };
    for (std::size_t i = 0; i < rows; ++i) at(i, 0) = i;
    for (std::size_t j = 0; j < columns; ++j) at(0, j) = j;
    for (std::size_t i = 1; i < rows; ++i) {
        for (std::size_t j = 1; j < columns; ++j) {
            const std::size_t substitution = a[i - 1] == b[j - 1] ? 0 : 1;
            std::size_t best =
                std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + substitution});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, at(i - 2, j - 2) + 1);
            at(i, j) = best;
        }
    }
    return at(rows - 1, columns - 1);
}

}  // namespace

std::string closest_name(const std::string &given, const std::vector<std::string> &valid) {
    std::string best;
    std::size_t best_distance = SIZE_MAX;
    bool tied = false;
    for (const std::string &name : valid) {
        // A name begun (at least two characters), a part of a name (three),
        // or one a few edits away; short names are not suggested for
        // anything two edits from them.
        std::size_t distance = edit_distance(given, name);
        if ((given.size() >= 2 && name.starts_with(given)) ||
            (given.size() >= 3 && name.find(given) != std::string::npos))
            distance = 1;
        if (distance > std::min(most_edits, name.size() / 2)) continue;
        if (distance < best_distance) {
            best = name;
            best_distance = distance;
            tied = false;
        } else if (distance == best_distance) {
            tied = true;
        }
    }
    return tied ? std::string() : best;
}

std::string suggestion_text(const std::string &given, const std::vector<std::string> &valid,
                            const std::string &what) {
    const std::string closest = closest_name(given, valid);
    std::string text = closest.empty() ? std::string() : "did you mean '" + closest + "'? ";
    text += "the " + what + " are: ";
    for (std::size_t i = 0; i < valid.size(); ++i) text += (i != 0 ? ", " : "") + valid[i];
    return text;
}

}  // namespace zoq_cli
