// Argument handling of the commands that take a plain list of words and no
// options besides --help: "--" ends the options, so a word may begin with
// "-".
#pragma once

#include <cstdio>
#include <cstring>

#include "command.h"

namespace lumi_cli {

// Returns -1 and the index of the first word in *first when the command
// should run; otherwise the exit code (usage printed for no words or help).
inline int plain_args(int argc, char **argv, void (*usage)(FILE *), int *first) {
    if (argc < 2) {
        usage(stderr);
        return kExitUsage;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        usage(stdout);
        return kExitOk;
    }
    *first = std::strcmp(argv[1], "--") == 0 ? 2 : 1;
    return -1;
}

}  // namespace lumi_cli
