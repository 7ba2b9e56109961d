// Greedy choice of carrier texts for a recording corpus: pick candidates until
// every wanted diphone has enough examples.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace lumi_tools {

// A candidate text and its phones, pauses included ("pau" at both ends when
// it is spoken on its own).
struct CorpusCandidate {
    std::string text;
    std::vector<std::string> phones;
};

// The diphones of a phone sequence tagged with where they stand: "a-t@end"
// when the right phone is the last before a pause (a phrase end), "a-t@in"
// otherwise; diphones of a pause itself are left out. Running-text sentences
// are chosen by these, so that common diphones come from inside phrases and
// from phrase ends.
std::vector<std::string> diphones_in_context(const std::vector<std::string> &phones);

// Diphone names "left-right" of a phone sequence, in order.
std::vector<std::string> diphones_of(const std::vector<std::string> &phones);

struct CorpusChoice {
    std::vector<size_t> chosen;              // indices into the candidates, in choice order
    std::map<std::string, int> coverage;     // units per wanted diphone after the choice
    std::vector<std::string> short_of;       // wanted diphones still below the target
};

// Wants `target` examples of every diphone in `wanted`. Each round takes the
// candidate that adds the most missing examples (of its keys) per phone (shorter texts win
// ties, then the earlier candidate), until nothing more can be gained.
CorpusChoice choose_corpus(const std::vector<CorpusCandidate> &candidates,
                           const std::vector<std::string> &wanted, int target);
// The same choice with what each candidate offers given as keys (keys[c] for
// candidate c, e.g. diphones_in_context of its phones) instead of its diphones.
CorpusChoice choose_corpus(const std::vector<CorpusCandidate> &candidates,
                           const std::vector<std::vector<std::string>> &keys,
                           const std::vector<std::string> &wanted, int target);

}  // namespace lumi_tools
