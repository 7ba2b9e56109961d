// Option handling shared by the lumi subcommands, on CLI11. One rule for
// every command: options may stand anywhere before "--", which ends them;
// after it everything is an operand, so a text that begins with "-" goes
// after "--" (a dash followed by a digit, "-5", is an operand anyway). An
// unknown option is a usage error, never text. --help prints the usage on
// standard output (exit code 0); a usage error prints a message and a hint
// on standard error (exit code 2).
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "text_encoding.h"

namespace lumi_cli {

// Exit codes of the tool.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

class options {
   public:
    // program: e.g. "lumi words"; synopsis: what follows the program on the
    // usage line, e.g. "[--format FMT] [--] [TEXT...]" (empty: made from
    // the options); description: what the command does (printed by --help).
    options(std::string program, std::string synopsis, std::string description);
    options(const options &) = delete;
    options &operator=(const options &) = delete;

    // The options and operands are declared on the CLI11 app.
    CLI::App &app() { return app_; }

    // The operands, collected in order; `name` names them in the help.
    CLI::Option *operands(const char *name, std::vector<std::string> *out, const char *help);
    // "--encoding ENC": utf-8 (the default) or iso-8859-15 (also utf8,
    // latin9, in any case).
    void encoding(
        text_encoding *out,
        const char *help = "text encoding of input and output: utf-8 (default) or iso-8859-15");
    // Options may follow the operands (until "--"). Every command does so
    // already; kept for the commands that say it.
    void options_anywhere() { app_.positionals_at_end(false); }

    // Parses argv[1..] (argv[0] is the command's own name). Returns -1 when
    // the command should run; otherwise the exit code: 0 after --help, 2
    // after a usage error.
    int parse(int argc, char **argv);

    // Prints "program: message" and a hint on standard error; returns 2.
    int usage_error(const std::string &message) const;
    std::string usage() const { return app_.help(); }
    const std::string &program() const { return program_; }

    // Text in the --encoding given, converted to the voice's ISO-8859-15;
    // what has no ISO-8859-15 form is dropped with a warning on standard
    // error, and dropped() is true from then on.
    std::string to_voice(std::string_view text);
    bool dropped() const { return dropped_; }
    // The voice's ISO-8859-15 in the --encoding given.
    std::string from_voice(std::string_view bytes) const;

   private:
    std::string program_;
    CLI::App app_;
    text_encoding encoding_ = text_encoding::utf8;
    text_encoding *encoding_out_ = nullptr;
    bool dropped_ = false;
};

// The operands joined by single blanks, or all of standard input when there
// are none.
std::string operands_text(const std::vector<std::string> &operands);

}  // namespace lumi_cli
