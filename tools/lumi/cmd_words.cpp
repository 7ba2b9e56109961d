// lumi words: how the voice reads a text, token by token.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "token_lines.h"

namespace {

// The say-as kinds the voice reads (lang/sayas.h).
constexpr const char *kSayAsKinds[] = {"characters", "number",   "cardinal", "ordinal",
                                       "digits",     "fraction", "time",     "date"};

// Converts the text and markup values to the voice's encoding, has token_lines read them, and
// converts each resulting line back for output. The exit code also tells whether characters were
// lost on the way.
int run_words(int argc, char **argv) {
    lumi_cli::options opts(
        "lumi words", "[--seed-rules] [--say-as KIND] [--format FMT] [--encoding ENC] [--] [TEXT...]",
        "Reads TEXT (the arguments joined by blanks, or standard input when there\n"
        "are none) as the voice does and prints one line per token with four\n"
        "TAB-separated fields: the token's name and punctuation after reading,\n"
        "1 when a sentence ends after it (else 0), and its words.");
    std::string say_as, format;
    std::vector<std::string> texts;
    lumi_cli::text_encoding encoding;
    bool seed_rules = false;
    opts.app().add_flag("--seed-rules", seed_rules,
                        "the general token rules alone, without the reading layer\n"
                        "(abbreviations, units, ranges, telephone numbers ...)");
    opts.app()
        .add_option("--say-as", say_as,
                    "say-as markup on every token: characters, number, cardinal,\n"
                    "ordinal, digits, fraction, time or date")
        ->type_name("KIND")
        ->check(CLI::Validator(
            [](std::string &kind) {
                // The validator returns an empty string to accept a value and a message to refuse
                // it. The list grows as kinds fail to match, so it is complete whenever the loop
                // ends without a match: "dates" is refused with all eight kinds named. The
                // comparison is exact, so "Date" is refused too.
                std::string all;
                for (const char *k : kSayAsKinds) {
                    if (kind == k) return std::string();
                    all += all.empty() ? k : std::string(", ") + k;
                }
                return "unknown say-as kind '" + kind + "' (one of " + all + ")";
            },
            ""));
    opts.app()
        .add_option("--format", format, "the say-as format (field order of a date, e.g. dmy)")
        ->type_name("FMT");
    opts.encoding(&encoding, "utf-8 (default) or iso-8859-15, for input and output");
    opts.operands("TEXT", &texts, "the text");
    if (int code = opts.parse(argc, argv); code >= 0) return code;

    const std::string input = opts.to_voice(lumi_cli::operands_text(texts));
    // The markup values go through the same conversion as the text.
    const std::string say_as_in = opts.to_voice(say_as), format_in = opts.to_voice(format);
    // The fields are set only for values that aren't empty, so an option left out keeps the
    // default of token_line_options. The converted strings are named locals that outlive the loop
    // below, which keeps their c_str() pointers valid while the tokens are read.
    token_line_options options;
    options.seed_rules = seed_rules;
    if (!say_as_in.empty()) options.say_as = say_as_in.c_str();
    if (!format_in.empty()) options.format = format_in.c_str();

    for (const std::string &line : token_lines(input, options, plugin_token_readers())) {
        // The newline is added after the conversion, and fwrite takes the length from the string,
        // so a zero byte in the converted line would not cut it short.
        const std::string out = opts.from_voice(line) + '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    // Output is buffered, so a full disk or closed pipe may show only at this flush. Without it
    // the command could report success for output that never arrived.
    if (std::fflush(stdout) != 0) return lumi_cli::kExitFailure;
    // Output of a text with characters dropped is not that of the text given.
    return opts.dropped() ? lumi_cli::kExitFailure : lumi_cli::kExitOk;
}

// Registered under a single word, so run_words gets "words" itself as argv[0].
const lumi_cli::Command kWords("words", "read a text as the voice does, token by token", run_words);

}  // namespace
