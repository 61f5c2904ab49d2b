/*
 * Holds the usage lines of the commands as one fixed string, taken from no option table, so a
 * changed option has to be edited here as well.
 */
#include "cli/synopsis.h"

namespace zoq_cli {

// The first form starts right after the opening parenthesis, since a line break there would print
// an empty line first. The closing parenthesis stands on a line of its own, which gives the last
// form its newline.
std::string command_synopses() {
    // A raw literal, so that each line reads as it prints.
    return R"(  zoq generate --track num_variables=N,clause_ratio_permille=R [--seed SEED]
  zoq solve (FILE.cnf | --track T) [--seed SEED] [--fuel N]
            [--hyperparameters JSON|@FILE] [--memory-limit SIZE]
            [--time-limit SECONDS] [--plugin PATH|NAME]
            [--json | --format text|json|competition]
  zoq help [COMMAND | --plugin PATH|NAME]
  zoq --version
  zoq profile (FILE.cnf | --track T) [--seed SEED] [--hyperparameters TEXT|@FILE]
              [--top K] [--json] [--callgrind FILE] [--plugin PATH|NAME]
  zoq evaluate (--track T | FILE.cnf... | DIR | @LIST) --runs N --out FILE.jsonl
               [--seed SEED] [--jobs J] [--fuel F] [--hyperparameters JSON|@FILE]
               [--memory-limit SIZE] [--time-limit SECONDS] [--shard K/M]
               [--plugin PATH|NAME] [--quiet]
  zoq evaluate ... --solver 'COMMAND {file} {seed}' [--solver-name NAME] --out FILE.jsonl
  zoq evaluate ... --sweep KEY=V1,V2,... [--sweep KEY=...]... --out DIR
  zoq report (FILE.jsonl | DIR)... [--select KEY=VALUE[,VALUE...]]... [--details]
             [--seconds] [--json] [--csv FILE] [--svg FILE] [--by instance]
             [--sweep-svg FILE] [--cactus FILE] [--scatter FILE]
)";
}

}  // namespace zoq_cli
