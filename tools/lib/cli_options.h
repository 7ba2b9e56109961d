// Option handling shared by the lumi subcommands. Options come before the
// text; "--" ends them, so a text may begin with "-". Usage errors print a
// message on standard error and give exit code 2.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "text_encoding.h"

namespace lumi_cli {

// Exit codes of the tool.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

class options {
   public:
    // program: e.g. "lumi words"; synopsis: the operands, e.g. "[TEXT...]";
    // description: what the command does (printed by --help).
    options(std::string program, std::string synopsis, std::string description);

    // names: "--long" or "-s,--long". A flag takes no value.
    void flag(const char *names, bool *out, const char *help);
    // An option with a value ("--out FILE" or "--out=FILE").
    void value(const char *names, const char *metavar, std::string *out, const char *help);
    // "--encoding ENC": utf-8 (default) or iso-8859-15.
    void encoding(text_encoding *out);

    // Parses argv[1..]. Returns -1 when the command should run, with the
    // operands in *operands; otherwise the exit code: 0 after --help (usage
    // on standard output), 2 after a usage error.
    int parse(int argc, char **argv, std::vector<std::string> *operands);

    // Prints "program: message" and a hint on standard error; returns 2.
    int usage_error(const std::string &message) const;
    void print_usage(FILE *out) const;

    const std::string &program() const { return program_; }

   private:
    struct option {
        std::vector<std::string> names;
        const char *metavar;  // null for a flag
        const char *help;
        bool *flag_out;
        std::string *value_out;
        text_encoding *encoding_out;
    };
    const option *find(const std::string &name) const;

    std::string program_, synopsis_, description_;
    std::vector<option> options_;
};

// The operands joined by single blanks, or all of standard input when there
// are none.
std::string operands_text(const std::vector<std::string> &operands);

}  // namespace lumi_cli
