// lumi words: how the voice reads a text, token by token.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "latin9.h"
#include "token_lines.h"

namespace {

constexpr const char *kUsage =
    "usage: lumi words [--say-as KIND] [--format FMT] [--encoding ENC] [--] [TEXT...]\n"
    "\n"
    "Reads TEXT (the arguments joined by blanks, or standard input when there\n"
    "are none) as the voice does and prints one line per token with four\n"
    "TAB-separated fields: the token's name and punctuation after reading,\n"
    "1 when a sentence ends after it (else 0), and its words.\n"
    "\n"
    "  --say-as KIND   say-as markup on every token: characters, number, cardinal,\n"
    "                  ordinal, digits, fraction, time or date\n"
    "  --format FMT    the say-as format (field order of a date, e.g. dmy)\n"
    "  --encoding ENC  utf-8 (default) or iso-8859-15, for input and output\n";

int run_words(int argc, char **argv) {
    token_line_options options;
    std::string say_as, format;
    bool latin9 = false;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return lumi_cli::kExitOk;
        }
        if (a == "--say-as" || a == "--format" || a == "--encoding") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "lumi words: %s needs a value\n%s", a.c_str(), kUsage);
                return lumi_cli::kExitUsage;
            }
            std::string value = argv[++i];
            if (a == "--say-as") {
                say_as = value;
            } else if (a == "--format") {
                format = value;
            } else if (value == "iso-8859-15" || value == "latin9") {
                latin9 = true;
            } else if (value == "utf-8" || value == "utf8") {
                latin9 = false;
            } else {
                std::fprintf(stderr, "lumi words: unknown encoding '%s'\n", value.c_str());
                return lumi_cli::kExitUsage;
            }
            continue;
        }
        if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            std::fprintf(stderr, "lumi words: unknown option '%s'\n%s", a.c_str(), kUsage);
            return lumi_cli::kExitUsage;
        }
        break;
    }
    const std::string text =
        lumi_cli::operands_text(std::vector<std::string>(argv + i, argv + argc));

    std::string input = text;
    if (!latin9 && !utf8_to_latin9(text, &input)) {
        std::fprintf(stderr,
                     "lumi words: the text is not UTF-8 or has characters outside ISO-8859-15\n");
        return lumi_cli::kExitFailure;
    }
    // The markup values go through the same conversion as the text.
    std::string say_as_in = say_as, format_in = format;
    if (!latin9 && (!utf8_to_latin9(say_as, &say_as_in) || !utf8_to_latin9(format, &format_in))) {
        std::fprintf(stderr, "lumi words: --say-as and --format take ISO-8859-15 characters\n");
        return lumi_cli::kExitUsage;
    }
    if (!say_as_in.empty()) options.say_as = say_as_in.c_str();
    if (!format_in.empty()) options.format = format_in.c_str();

    for (const std::string &line : token_lines(input, options, plugin_token_readers())) {
        std::string out = latin9 ? line : latin9_to_utf8(line);
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? lumi_cli::kExitOk : lumi_cli::kExitFailure;
}

const lumi_cli::Command kWords("words", "read a text as the voice does, token by token", run_words);

}  // namespace
