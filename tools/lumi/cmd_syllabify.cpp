// lumi syllabify: marks the syllables of a phone sequence.
#include <cstdio>
#include <cstring>

#include "command.h"
#include "core/val.h"
#include "lang/syllabify.h"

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
    if (argc < 2) {
        usage(stderr);
        return lumi_cli::kExitUsage;
    }
    int first = 1;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        usage(stdout);
        return lumi_cli::kExitOk;
    }
    if (std::strcmp(argv[1], "--") == 0) first = 2;
    val *phones = nullptr;
    for (int i = argc - 1; i >= first; --i) {
        val *words = split_string(argv[i], " \t");
        phones = list_append(words, phones);
    }
    phones = syl_boundaries_func(phones);
    const char *sep = "";
    for (const val *c = phones; c != nullptr; c = list_tail(c)) {
        std::printf("%s%s", sep, value_as_string(list_head(c)));
        sep = " ";
    }
    std::printf("\n");
    value_release(phones);
    return lumi_cli::kExitOk;
}

const lumi_cli::Command command("syllabify", "mark the syllables of a phone sequence", run);

}  // namespace
