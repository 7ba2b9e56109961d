/*
 * Cuts text into tokens and keeps their items, so that a test can set features on the whole row
 * before reading it. Word lists and whole texts become plain strings, with blanks between words
 * and line feeds between lines.
 */
#include "support/reading_fixture.h"

#include "core/utterance.h"
#include "core/val.h"
#include "host/tokenizer.h"
#include "lang/reading.h"
#include "token_lines.h"

using namespace lumi;

TokenRow::TokenRow(const std::string &text) : tokens_(new token_relation) {
    tokenize_text(tokens_->get(), text.c_str(), voice_token_sets(nullptr));
    items_ = tokens_->items();
}

TokenRow::~TokenRow() = default;

void TokenRow::set_all(const char *name, const char *value) {
    for (item *it : items_) item_set_feature_string(it, name, value);
}

// The choice is stored on the utterance, so one call covers the row.
void TokenRow::use_seed_rules() {
    featureset_set_string(tokens_->get()->utt->features, kReadingRulesFeature, kSeedRules);
}

// Takes over the list and releases it after copying; an empty list gives an empty string.
std::string take_words(val *list) {
    std::string out;
    for (val *c = list; c; c = list_tail(c)) {
        if (!out.empty()) out += ' ';
        out += value_as_string(list_head(c));
    }
    value_release(list);
    return out;
}

std::string read_text(const std::string &text, const char *say_as, const char *format,
                      bool seed_rules) {
    token_line_options options;
    options.seed_rules = seed_rules;
    options.say_as = say_as;
    options.format = format;
    std::string out;
    for (const std::string &line : token_lines(text, options, plugin_token_readers())) {
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}
