// lumi patterns: which catalogue patterns match a token text.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "lang/patterns.h"
#include "latin9.h"
#include "pattern_sources.h"

namespace {

int run_patterns(int argc, char **argv) {
    CLI::App app{
        "Shows which of the voice's patterns match each TEXT (UTF-8). Without a TEXT, lists "
        "the patterns with their sources.",
        "lumi patterns"};
    std::vector<std::string> names;
    std::vector<std::string> texts;
    app.add_option("-p,--pattern", names, "only this pattern (may be repeated)")
        ->allow_extra_args(false);
    std::string encoding = "utf-8";
    app.add_option("--encoding", encoding, "encoding of the texts and the output")
        ->check(CLI::IsMember({"utf-8", "iso-8859-15"}));
    app.add_option("text", texts, "token texts");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        const int code = app.exit(e);
        return code == 0 ? lumi_cli::kExitOk : lumi_cli::kExitUsage;
    }

    std::vector<const named_pattern *> chosen;
    for (const std::string &name : names) {
        const named_pattern *found = nullptr;
        for (int i = 0; i < pattern_catalogue_size; ++i) {
            if (name == pattern_catalogue[i].name) found = &pattern_catalogue[i];
        }
        if (found == nullptr) {
            std::fprintf(stderr, "lumi patterns: unknown pattern '%s'\n", name.c_str());
            return lumi_cli::kExitUsage;
        }
        chosen.push_back(found);
    }
    if (chosen.empty()) {
        for (int i = 0; i < pattern_catalogue_size; ++i) chosen.push_back(&pattern_catalogue[i]);
    }

    const bool latin9 = encoding == "iso-8859-15";
    if (texts.empty()) {
        for (const named_pattern *p : chosen) {
            for (const pattern_source &s : pattern_sources()) {
                if (s.name == p->name) {
                    std::printf("%s\t%s\n", p->name,
                                latin9 ? s.source.c_str() : latin9_to_utf8(s.source).c_str());
                }
            }
        }
        return lumi_cli::kExitOk;
    }
    for (const std::string &text : texts) {
        std::string bytes = text;
        if (!latin9 && !utf8_to_latin9(text, &bytes)) {
            std::fprintf(stderr, "lumi patterns: '%s' is not ISO-8859-15 text\n", text.c_str());
            return lumi_cli::kExitFailure;
        }
        std::string line = text + ":";
        for (const named_pattern *p : chosen) {
            if (pattern_match(p->pattern, bytes.c_str())) line += std::string(" ") + p->name;
        }
        std::printf("%s\n", line.c_str());
    }
    return lumi_cli::kExitOk;
}

const lumi_cli::Command kPatterns("patterns", "show which text patterns match token texts",
                                  run_patterns);

}  // namespace
