// An external solver's command template, as `zoq evaluate --solver` takes
// it: "CMD ARG... {file} ... {seed}".
//
// The template is split into words first, by the shell's quoting rules
// without any of its expansions: blanks (space, tab) separate words; 'single
// quotes' keep everything up to the next single quote; "double quotes" keep
// everything up to the next unescaped double quote, a backslash escaping
// only \ " $ and `; outside quotes a backslash keeps the next character.
// Nothing else is special: $, *, |, ; and the rest are ordinary characters,
// since no shell ever sees the command.
//
// Then, inside each word, the placeholders are replaced: {file} by the
// instance's path, {seed} by the run's seed number (solver_seed), {seedhex}
// by the run's seed as 64 hex digits; {{ and }} stand for a brace.  Each
// word stays one argument whatever the path holds (spaces, quotes, shell
// metacharacters), so an instance's name can never change what runs.  The
// template must name {file}; any other {NAME} is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/text_forms.h"

namespace zoq_evaluation {

struct solver_command {
    std::string text;                // as given
    std::vector<std::string> words;  // split, with their placeholders
    std::string executable;          // the first word resolved: an absolute path
};

// Splits and checks the template and resolves its program as execvp would
// (a word with a slash is a path, relative to the working directory; any
// other is looked up on PATH), to an executable regular file.  Raises
// zoq_host::input_error naming the fault.
solver_command parse_solver_command(const std::string &text);

// The arguments of one run, the resolved program first.
std::vector<std::string> command_arguments(const solver_command &command, const std::string &file,
                                           const zoq_host::seed_bytes &seed);

// {seed}: the run's seed bytes 0-7 read little-endian, modulo 2^31, so that
// it fits any solver's signed 32-bit seed argument.
std::uint32_t solver_seed(const zoq_host::seed_bytes &seed);

// The name a configuration of the solver goes by when none is given: the
// template's first word without its directories.
std::string default_solver_name(const solver_command &command);

}  // namespace zoq_evaluation
