// lumi syllabify: marks the syllables of a phone sequence.
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"
#include "core/val.h"
#include "lang/syllabify.h"
#include "phone_list_text.h"
#include "plain_args.h"

namespace {

void usage(FILE *out) {
    std::fprintf(out,
                 "usage: lumi syllabify PHONE...\n"
                 "\nSyllabifies the phones (the voice's own phone names, a stress digit allowed,\n"
                 "\"-\" for a syllable boundary already known) with the voice's syllable-break\n"
                 "rule and prints them on one line, separated by blanks, with \"-\" between\n"
                 "syllables. An argument may hold several phones separated by blanks.\n"
                 "Example: lumi syllabify a p r a\n");
}

int run(int argc, char **argv) {
    int first = 0;
    if (int code = lumi_cli::plain_args(argc, argv, usage, &first); code >= 0) return code;
    std::string text;
    for (int i = first; i < argc; ++i) (text += ' ') += argv[i];
    val *phones = syl_boundaries_func(lumi_tools::make_phone_list(text));
    std::printf("%s\n", lumi_tools::phone_list_text(phones).c_str());
    value_release(phones);
    return lumi_cli::kExitOk;
}

const lumi_cli::Command command("syllabify", "mark the syllables of a phone sequence", run);

}  // namespace
