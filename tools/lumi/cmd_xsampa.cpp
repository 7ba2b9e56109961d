// lumi xsampa: converts X-SAMPA transcriptions into the voice's phones.
#include <cstdio>
#include <cstring>

#include "command.h"
#include "core/val.h"
#include "lang/xsampa.h"

namespace {

void usage(FILE *out) {
    std::fprintf(out,
                 "usage: lumi xsampa STRING...\n"
                 "\nConverts each X-SAMPA STRING into the voice's phones and prints them on a\n"
                 "line of their own, separated by blanks, with \"-\" between syllables and the\n"
                 "stress digit on the stressed vowel. Example: lumi xsampa '\"ka:t'\n");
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
    for (int i = first; i < argc; ++i) {
        val *phones = xsampa_to_xketra_func(argv[i]);
        const char *sep = "";
        for (const val *c = phones; c != nullptr; c = list_tail(c)) {
            std::printf("%s%s", sep, value_as_string(list_head(c)));
            sep = " ";
        }
        std::printf("\n");
        value_release(phones);
    }
    return lumi_cli::kExitOk;
}

const lumi_cli::Command command("xsampa", "convert X-SAMPA into the voice's phones", run);

}  // namespace
