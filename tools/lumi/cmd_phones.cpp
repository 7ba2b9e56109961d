// lumi phones WORD...: the phones the voice gives each word (lexicon or
// letter-to-sound, syllables, default stress), one line per word.
#include <cstdio>
#include <string>

#include "command.h"
#include "core/val.h"
#include "lang/lexicon.h"
#include "latin9.h"
#include "phone_list_text.h"
#include "unitsel/phoneset.h"

namespace {

// Lower-cases ISO-8859-15 letters (A-Z and the capitals 0xC0-0xDE but ×).
std::string lower_latin9(std::string s) {
    for (char &ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            ch = static_cast<char>(c + 0x20);
    }
    return s;
}

int run_phones(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lumi phones WORD...\n");
        return lumi_cli::kExitUsage;
    }
    const phoneset *ps = voice_phoneset();
    for (int i = 1; i < argc; ++i) {
        std::string word;
        if (!utf8_to_latin9(argv[i], &word)) {
            std::fprintf(stderr, "lumi phones: %s is not ISO-8859-15 text\n", argv[i]);
            return lumi_cli::kExitFailure;
        }
        val *phones = lumi_lex::word_segments(ps, lower_latin9(word).c_str());
        std::printf("%s\t%s\n", argv[i], lumi_tools::phone_list_text(phones).c_str());
        value_release(phones);
    }
    return lumi_cli::kExitOk;
}

const lumi_cli::Command kPhones("phones", "print the phones of words (lexicon, rules, stress)",
                                run_phones);

}  // namespace
