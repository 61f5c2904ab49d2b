// "Did you mean": the valid name closest to a mistyped one, for the
// messages that refuse an unknown command or plug-in name.
#pragma once

#include <string>
#include <vector>

namespace zoq_cli {

// The name of `valid` that `given` most likely misspells: one within two
// edits (an adjacent transposition counts as one, so "slove" is one edit
// from "solve"), or one that `given` begins or is a part of ("eval",
// "probsat"); empty when there is none or two are alike close.
std::string closest_name(const std::string &given, const std::vector<std::string> &valid);

// "did you mean 'NAME'? " when there is a closest name, then "the WHAT are:
// A, B, C" (WHAT such as "commands").
std::string suggestion_text(const std::string &given, const std::vector<std::string> &valid,
                            const std::string &what);

}  // namespace zoq_cli
