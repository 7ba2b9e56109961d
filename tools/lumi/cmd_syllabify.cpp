// lumi syllabify: marks the syllables of a phone sequence.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "core/val.h"
#include "lang/syllabify.h"
#include "phone_list_text.h"

using namespace lumi;

namespace {

int run(int argc, char **argv) {
    lumi_cli::options opts(
        "lumi syllabify", "[--] PHONE...",
        "Syllabifies the phones (the voice's own phone names, a stress digit allowed,\n"
        "\"-\" for a syllable boundary already known) with the voice's syllable-break\n"
        "rule and prints them on one line, separated by blanks, with \"-\" between\n"
        "syllables. An argument may hold several phones separated by blanks.\n"
        "Example: lumi syllabify a p r a");
    std::vector<std::string> phones_in;
    opts.operands("PHONE", &phones_in, "phones")->required();
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    std::string text;
    // Each argument is added after a blank, so the arguments "a" and "p r" become " a p r", the
    // same text as three separate arguments would give.
    for (const std::string &p : phones_in) (text += ' ') += p;
    // From here on phones is the list with the boundaries put in, and that is the value this
    // function has to release.
    val *phones = syl_boundaries_func(lumi_tools::make_phone_list(text));
    // The text is made and printed before the release, as it is read from the list.
    std::printf("%s\n", lumi_tools::phone_list_text(phones).c_str());
    value_release(phones);
    return lumi_cli::kExitOk;
}

const lumi_cli::Command command("syllabify", "mark the syllables of a phone sequence", run);

}  // namespace
