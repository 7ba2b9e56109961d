/*
 * Runs the tokenizer and the two token readers over a text and formats each token as a
 * TAB-separated line. One token_relation carries the state: options are stored in it as features,
 * tokenize_text fills it and read_tokens hands each token to a callback that builds the line.
 */
#include "token_lines.h"

#include "core/utterance.h"
#include "core/val.h"
#include "lang/reading.h"
#include "lang/tokentowords.h"

using namespace lumi;

namespace {

// A missing feature, a list cell, a non-string value and a null string all give an empty text, so
// the line keeps its four fields.
std::string feature_text(const item *it, const char *name) {
    val *v = item_feature(it, name);
    if (!v || value_is_cell(v) || v->type != VT_STRING || !v->v.s) return "";
    return v->v.s;
}

}  // namespace

token_readers plugin_token_readers() { return {tokentowords_func, sentence_boundary_func}; }

std::vector<std::string> token_lines(const std::string &text, const token_line_options &options,
                                     const token_readers &readers) {
    token_relation tokens;
    // Set on the utterance before any token is read, so that it holds for the whole text.
    if (options.seed_rules)
        featureset_set_string(tokens.get()->utt->features, kReadingRulesFeature, kSeedRules);
    tokenize_text(tokens.get(), text.c_str(), voice_token_sets(nullptr));
    for (item *it : tokens.items()) {
        if (options.say_as) item_set_feature_string(it, "interpret-as", options.say_as);
        if (options.format) item_set_feature_string(it, "interpret-as-format", options.format);
    }
    std::vector<std::string> lines;
    read_tokens(tokens.get(), readers, [&](item *it, val *words, int boundary) {
        std::string line = feature_text(it, "name") + '\t' + feature_text(it, "punc") + '\t' +
                           (boundary ? "1" : "0") + '\t';
        // A null word list skips the loop and leaves the last field empty.
        for (val *c = words; c; c = list_tail(c)) {
            if (c != words) line += ' ';
            line += value_as_string(list_head(c));
        }
        lines.push_back(std::move(line));
    });
    return lines;
}
