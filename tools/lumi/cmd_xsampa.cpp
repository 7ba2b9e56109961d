// lumi xsampa: converts X-SAMPA transcriptions into the voice's phones.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "core/val.h"
#include "lang/xsampa.h"
#include "phone_list_text.h"

using namespace lumi;

namespace {

int run(int argc, char **argv) {
    lumi_cli::options opts(
        "lumi xsampa", "[--] STRING...",
        "Converts each X-SAMPA STRING into the voice's phones and prints them on a\n"
        "line of their own, separated by blanks, with \"-\" between syllables and the\n"
        "stress digit on the stressed vowel. Example: lumi xsampa '\"ka:t'");
    std::vector<std::string> strings;
    // Being required, a call without any STRING ends in parse, and the loop below has at least one
    // item.
    opts.operands("STRING", &strings, "X-SAMPA transcriptions")->required();
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    for (const std::string &s : strings) {
        // The caller releases the returned value. That has to come after the printf, which still
        // reads the phones to build its text; each string's phones are freed before the next is
        // converted.
        val *phones = xsampa_to_xketra_func(s.c_str());
        std::printf("%s\n", lumi_tools::phone_list_text(phones).c_str());
        value_release(phones);
    }
    return lumi_cli::kExitOk;
}

// Static construction puts the command in the registry that main searches.
const lumi_cli::Command command("xsampa", "convert X-SAMPA into the voice's phones", run);

}  // namespace
