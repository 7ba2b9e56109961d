// Subcommands of the lumi tool. Each subcommand lives in a file of its own
// and registers itself with a static Command object, so adding one touches
// no shared table.
#pragma once

#include <string>
#include <vector>

#include "cli_options.h"  // exit codes, option parsing, text encodings

namespace lumi_cli {

// Runs a subcommand. argv[0] is the subcommand's own name.
using CommandFn = int (*)(int argc, char **argv);

struct Command {
    const char *name;     // e.g. "words", or "db info" for a two-word command
    const char *summary;  // one line for lumi --help
    CommandFn run;
    Command(const char *name, const char *summary, CommandFn run);
};

const std::vector<const Command *> &commands();

}  // namespace lumi_cli
