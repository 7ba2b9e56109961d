// lumi phones WORD...: the phones the voice gives each word (lexicon or
// letter-to-sound, syllables, default stress), one line per word.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "command.h"
#include "core/val.h"
#include "lang/lexicon.h"
#include "pron_dict.h"
#include "unitsel/phoneset.h"

namespace {

// Lower-cases ISO-8859-15 letters, as token-to-words hands words over.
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
    try {
      word = lower_latin9(lumi_pron::utf8_to_latin9(argv[i]));
    } catch (const std::runtime_error &) {
      std::fprintf(stderr, "lumi phones: %s is not ISO-8859-15 text\n",
                   argv[i]);
      return lumi_cli::kExitFailure;
    }
    val *phones = lumi_lex::word_segments(ps, word.c_str());
    std::string line = std::string(argv[i]) + "\t";
    for (val *c = phones; c; c = list_tail(c)) {
      if (c != phones)
        line += " ";
      line += value_as_string(list_head(c));
    }
    value_release(phones);
    std::printf("%s\n", line.c_str());
  }
  return lumi_cli::kExitOk;
}

const lumi_cli::Command
    kPhones("phones", "print the phones of words (lexicon, rules, stress)",
            run_phones);

} // namespace
