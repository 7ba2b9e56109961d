// Praat TextGrid files as phone labels for the voice builder: the intervals
// of one tier, their symbols turned into the voice's phones through a
// mapping file (data/iceprondict/to_phones.tsv for the dictionary's X-SAMPA,
// data/iceprondict/ipa_to_phones.tsv for IPA).
#pragma once

#include <string>
#include <vector>

#include "pron_dict.h"
#include "recording.h"

namespace lumi_tools {

struct TextGridInterval {
    double start = 0, end = 0;
    std::string text;  // UTF-8
    int line = 0;      // line of the file where the interval's text stands
};

struct TextGridTier {
    std::string name;
    bool intervals = true;  // false: a point tier (its points are not read)
    std::vector<TextGridInterval> items;
};

// Reads a TextGrid in Praat's long or short text format, UTF-8 or UTF-16
// (with its byte-order mark). False with a message naming the file and line.
bool read_textgrid(const std::string &path, std::vector<TextGridTier> &tiers, std::string &error);

// The tier that holds the phones: the one named `wanted` when given; else
// the interval tier named "phones", "phone" or "segments" (any case); else
// the only interval tier. Null with a message listing the tiers otherwise.
const TextGridTier *phone_tier(const std::vector<TextGridTier> &tiers, const std::string &wanted,
                               std::string &error);

// A symbol mapping read from a file of rows "SYMBOL<TAB>PHONES[<TAB>remark]"
// (two-symbol context rows allowed, as in to_phones.tsv), every phone
// checked against the voice's phone set.
struct TextGridMapping {
    std::string path;
    lumi_pron::PhoneMapping rows;
};
bool load_textgrid_mapping(const std::string &path, TextGridMapping &out, std::string &error);

// Symbols that always mean a pause, whatever the mapping: the empty text and
// "sil", "sp", "pau", "<sil>", "<p:>", "#".
bool is_pause_symbol(const std::string &symbol);

// Labels from the phone tier's intervals, in the builder's label form.
// Each interval's text is one symbol. A symbol that, with the next
// interval's, forms a two-symbol row maps onto the two intervals one phone
// each; a row giving several phones for one interval splits it into equal
// parts. Neighbouring pauses merge. An interval with a symbol the mapping
// lacks is an error naming the file, the line and the symbol.
bool textgrid_labels(const std::string &path, const TextGridTier &tier,
                     const TextGridMapping &mapping, std::vector<Label> &labels,
                     std::string &error);

// Labels of a recording from NAME.lab, or from NAME.TextGrid through the
// mapping (an empty mapping path is an error for a TextGrid) and tier.
bool read_label_file(const std::string &path, const TextGridMapping *mapping,
                     const std::string &tier, std::vector<Label> &labels, std::string &error,
                     std::vector<std::string> *warnings = nullptr);

// The IPA mapping file's text, made from the dictionary's SAMPA-to-IPA
// table and its SAMPA-to-phone mapping (the generator of
// data/iceprondict/ipa_to_phones.tsv).
bool ipa_mapping_text(const std::string &sampa_ipa_path, const std::string &to_phones_path,
                      std::string &out, std::string &error);

}  // namespace lumi_tools
