// lumi: the command-line front of the voice_is_lumi project.
#include <malloc.h>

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

static void list_commands(FILE *out, const std::string &prefix = "") {
    for (const Command *c : sorted_commands())
        if (std::strncmp(c->name, prefix.c_str(), prefix.size()) == 0)
            std::fprintf(out, "  %-16s %s\n", c->name, c->summary);
}

static void usage(FILE *out) {
    std::fprintf(out,
                 "usage: lumi [--help] [--version] COMMAND [OPTIONS] [--] [ARGS...]\n"
                 "\nTools for Lumi, the Icelandic unit-selection voice.\n\ncommands:\n");
    list_commands(out);
    std::fprintf(out,
                 "\nRun 'lumi help COMMAND' (or 'lumi COMMAND --help') for a command's options.\n"
                 "Options may stand anywhere before \"--\", which ends them; a text that\n"
                 "begins with \"-\" goes after it. Text is UTF-8 unless --encoding iso-8859-15.\n");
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

// True when some command's name begins with the word `first` and a blank.
static bool is_group(const std::string &first) {
    const std::string prefix = first + " ";
    for (const Command *c : commands())
        if (std::strncmp(c->name, prefix.c_str(), prefix.size()) == 0) return true;
    return false;
}

// lumi help [COMMAND]: the commands, a group's commands, or one command's
// help (what "lumi COMMAND --help" prints).
static int run_help(int argc, char **argv) {
    options opts("lumi help", "[--] [COMMAND]",
                 "Lists the commands, the commands of a group (e.g. \"db\"), or shows\n"
                 "a command's options as 'lumi COMMAND --help' does.");
    std::vector<std::string> words;
    opts.operands("COMMAND", &words, "a command, e.g. say or db unit");
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    if (words.empty()) {
        usage(stdout);
        return kExitOk;
    }
    std::vector<char *> name;
    for (std::string &w : words) name.push_back(w.data());
    int used = 0;
    if (const Command *c = find_command(static_cast<int>(name.size()), name.data(), &used)) {
        char help[] = "--help";
        std::vector<char *> args(name.begin(), name.begin() + used);
        args.push_back(help);
        args.push_back(nullptr);
        return c->run(2, args.data() + used - 1);
    }
    if (is_group(words[0])) {
        std::printf("lumi %s: one of these commands:\n", words[0].c_str());
        list_commands(stdout, words[0] + " ");
        return kExitOk;
    }
    std::fprintf(stderr, "lumi help: unknown command '%s'; the commands are:\n", words[0].c_str());
    list_commands(stderr);
    return kExitUsage;
}

const Command kHelp("help", "list the commands, or show one command's options", run_help);

int main(int argc, char **argv) {
    // Sentence and unit buffers of a few hundred kilobytes come and go for
    // every sentence; by default glibc maps and unmaps each one, and the page
    // faults cost lumi say about a seventh of its run. Kept on the heap, they
    // are reused.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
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
    int words = 0;
    if (const Command *c = find_command(argc - 1, argv + 1, &words))
        return c->run(argc - words, argv + words);

    // A first word of two-word commands alone ("lumi db"): list them.
    if (is_group(first)) {
        std::fprintf(stderr, "lumi %s: one of these commands is needed:\n", argv[1]);
        list_commands(stderr, first + " ");
        return kExitUsage;
    }
    std::fprintf(stderr, "lumi: unknown command '%s'\nRun 'lumi --help' for the commands.\n",
                 argv[1]);
    return kExitUsage;
}
