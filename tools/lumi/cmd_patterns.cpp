// lumi patterns: which catalogue patterns match a token text.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "lang/patterns.h"
#include "pattern_sources.h"

using namespace lumi;

namespace {

// Picks patterns from the catalogue, by name or all of them, then either lists their sources or
// tests every text against them and prints one line per text. Names are settled before any output,
// so an unknown one fails with nothing printed.
int run_patterns(int argc, char **argv) {
    lumi_cli::options opts(
        "lumi patterns", "[-p NAME]... [--encoding ENC] [--] [TEXT...]",
        "Shows which of the voice's patterns match each TEXT (UTF-8). Without a TEXT, lists "
        "the patterns with their sources.");
    std::vector<std::string> names;
    std::vector<std::string> texts;
    // One value per -p. Otherwise the option would also take the words after it, and in "-p NAME
    // TEXT" the text would be read as a second name.
    opts.app()
        .add_option("-p,--pattern", names, "only this pattern (may be repeated)")
        ->type_name("NAME")
        ->allow_extra_args(false);
    lumi_cli::text_encoding encoding;
    opts.encoding(&encoding, "encoding of the texts and the output");
    opts.operands("TEXT", &texts, "token texts");
    if (int code = opts.parse(argc, argv); code >= 0) return code;

    std::vector<const named_pattern *> chosen;
    for (const std::string &name : names) {
        // The search runs to the end of the catalogue, so the last entry of a name would win. The
        // chosen list keeps the order of the options, repeats included.
        const named_pattern *found = nullptr;
        for (int i = 0; i < pattern_catalogue_size; ++i) {
            if (name == pattern_catalogue[i].name) found = &pattern_catalogue[i];
        }
        if (found == nullptr) return opts.usage_error("unknown pattern '" + name + "'");
        chosen.push_back(found);
    }
    if (chosen.empty()) {
        for (int i = 0; i < pattern_catalogue_size; ++i) chosen.push_back(&pattern_catalogue[i]);
    }

    if (texts.empty()) {
        for (const named_pattern *p : chosen) {
            // Sources are kept in a list of their own and matched by name; a pattern without an
            // entry there prints no line.
            for (const pattern_source &s : pattern_sources()) {
                if (s.name == p->name) {
                    std::printf("%s\t%s\n", p->name, opts.from_voice(s.source).c_str());
                }
            }
        }
        return lumi_cli::kExitOk;
    }
    for (const std::string &text : texts) {
        // Matching works on the text in the voice's encoding, while the line printed starts with
        // the text as it was given. A text that matches nothing still gets its line, ending at the
        // colon.
        const std::string bytes = opts.to_voice(text);
        std::string line = text + ":";
        for (const named_pattern *p : chosen) {
            if (pattern_match(p->pattern, bytes.c_str())) line += std::string(" ") + p->name;
        }
        std::printf("%s\n", line.c_str());
    }
    // A text with characters dropped is not the text given.
    return opts.dropped() ? lumi_cli::kExitFailure : lumi_cli::kExitOk;
}

const lumi_cli::Command kPatterns("patterns", "show which text patterns match token texts",
                                  run_patterns);

}  // namespace
