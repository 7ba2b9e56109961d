// lumi: the command-line front of the voice_is_lumi project.
#include <algorithm>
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

// The commands in name order (registration order depends on the link).
static std::vector<const Command *> sorted_commands() {
    std::vector<const Command *> all = commands();
    std::sort(all.begin(), all.end(),
              [](const Command *a, const Command *b) { return std::strcmp(a->name, b->name) < 0; });
    return all;
}

static void usage(FILE *out) {
    std::fprintf(out,
                 "usage: lumi [--help] [--version] COMMAND [OPTIONS] [--] [ARGS...]\n"
                 "\nTools for Lumi, the Icelandic unit-selection voice.\n\ncommands:\n");
    for (const Command *c : sorted_commands())
        std::fprintf(out, "  %-16s %s\n", c->name, c->summary);
    std::fprintf(out,
                 "\nRun 'lumi COMMAND --help' for a command's options. Options come before\n"
                 "the text; \"--\" ends them. Text is UTF-8 unless --encoding iso-8859-15.\n");
}

// The command named by argv[0] (and argv[1] for two-word commands), with
// the number of words its name took; null when there is none.
static const Command *find_command(int argc, char **argv, int *words) {
    if (argc >= 2) {
        std::string two = std::string(argv[0]) + " " + argv[1];
        for (const Command *c : commands())
            if (two == c->name) {
                *words = 2;
                return c;
            }
    }
    for (const Command *c : commands())
        if (std::strcmp(argv[0], c->name) == 0) {
            *words = 1;
            return c;
        }
    return nullptr;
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
    if (first.size() > 1 && first[0] == '-') {
        std::fprintf(stderr, "lumi: unknown option '%s'\nRun 'lumi --help' for usage.\n",
                     first.c_str());
        return kExitUsage;
    }
    // "lumi help COMMAND" is "lumi COMMAND --help".
    if (first == "help" && argc >= 3) {
        int words = 0;
        const Command *c = find_command(argc - 2, argv + 2, &words);
        if (c) {
            char help[] = "--help";
            std::vector<char *> args(argv + 2, argv + 2 + words);
            args.push_back(help);
            args.push_back(nullptr);
            return c->run(2, args.data() + words - 1);
        }
    }
    int words = 0;
    if (const Command *c = find_command(argc - 1, argv + 1, &words))
        return c->run(argc - words, argv + words);

    // A first word of two-word commands alone ("lumi db"): list them.
    std::string prefix = first + " ";
    bool group = false;
    for (const Command *c : sorted_commands())
        if (std::strncmp(c->name, prefix.c_str(), prefix.size()) == 0) {
            if (!group)
                std::fprintf(stderr, "lumi %s: one of these commands is needed:\n", argv[1]);
            group = true;
            std::fprintf(stderr, "  %-16s %s\n", c->name, c->summary);
        }
    if (group) return kExitUsage;
    std::fprintf(stderr, "lumi: unknown command '%s'\nRun 'lumi --help' for the commands.\n",
                 argv[1]);
    return kExitUsage;
}
