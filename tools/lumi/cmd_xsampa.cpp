// lumi xsampa: converts X-SAMPA transcriptions into the voice's phones.
#include <cstdio>
#include <cstring>

#include "command.h"
#include "core/val.h"
#include "lang/xsampa.h"
#include "phone_list_text.h"
#include "plain_args.h"

namespace {

void usage(FILE *out) {
    std::fprintf(out,
                 "usage: lumi xsampa STRING...\n"
                 "\nConverts each X-SAMPA STRING into the voice's phones and prints them on a\n"
                 "line of their own, separated by blanks, with \"-\" between syllables and the\n"
                 "stress digit on the stressed vowel. Example: lumi xsampa '\"ka:t'\n");
}

int run(int argc, char **argv) {
    int first = 0;
    if (int code = lumi_cli::plain_args(argc, argv, usage, &first); code >= 0) return code;
    for (int i = first; i < argc; ++i) {
        val *phones = xsampa_to_xketra_func(argv[i]);
        std::printf("%s\n", lumi_tools::phone_list_text(phones).c_str());
        value_release(phones);
    }
    return lumi_cli::kExitOk;
}

const lumi_cli::Command command("xsampa", "convert X-SAMPA into the voice's phones", run);

}  // namespace
