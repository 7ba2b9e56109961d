// lumi: the command-line front of the voice_is_lumi project.
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"

namespace lumi_cli {

static std::vector<const Command *> &registry() {
    static std::vector<const Command *> all;
    return all;
}

Command::Command(const char *n, const char *s, CommandFn r) : name(n), summary(s), run(r) {
    registry().push_back(this);
}

const std::vector<const Command *> &commands() { return registry(); }

}  // namespace lumi_cli

using namespace lumi_cli;

static void usage(FILE *out) {
    std::fprintf(out,
                 "usage: lumi [--help] [--version] COMMAND [ARGS...]\n"
                 "\nIcelandic voice Lumi: tools for the voice plug-in.\n\ncommands:\n");
    for (const Command *c : commands()) std::fprintf(out, "  %-16s %s\n", c->name, c->summary);
    std::fprintf(out, "\nRun 'lumi COMMAND --help' for a command's options.\n");
}

int main(int argc, char **argv) {
    if (argc < 2) {
        usage(stderr);
        return kExitUsage;
    }
    std::string first = argv[1];
    if (first == "--help" || first == "-h") {
        usage(stdout);
        return kExitOk;
    }
    if (first == "--version") {
        std::printf("lumi %s\n", LUMI_VERSION);
        return kExitOk;
    }
    // Two-word commands ("db info") are matched before one-word ones.
    if (argc >= 3) {
        std::string two = first + " " + argv[2];
        for (const Command *c : commands())
            if (two == c->name) return c->run(argc - 2, argv + 2);
    }
    for (const Command *c : commands())
        if (first == c->name) return c->run(argc - 1, argv + 1);
    std::fprintf(stderr, "lumi: unknown command '%s'\n", argv[1]);
    usage(stderr);
    return kExitUsage;
}
