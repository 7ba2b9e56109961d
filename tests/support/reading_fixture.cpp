#include "support/reading_fixture.h"

#include <cstring>

#include "core/utterance.h"
#include "core/val.h"
#include "lang/token_features.h"
#include "lang/tokentowords.h"

namespace {

const char kWhite[] = " \t\n\v\f\r\x85\xa0";
const char kPostPunctuation[] = ".,:;!?";

}  // namespace

TokenRow::TokenRow(const std::string &text) {
    relation_ = static_cast<relation *>(mem_alloc(1, sizeof(relation)));
    relation_->name = string_copy("Token");
    relation_->features = featureset_new();
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::strchr(kWhite, text[i]) && text[i]) ++i;
        if (i >= text.size()) break;
        size_t j = i;
        while (j < text.size() && !(std::strchr(kWhite, text[j]) && text[j])) ++j;
        std::string token = text.substr(i, j - i);
        size_t k = token.size();
        while (k > 1 && std::strchr(kPostPunctuation, token[k - 1]) && token[k - 1]) --k;
        item *it = static_cast<item *>(mem_alloc(1, sizeof(item)));
        it->relation = relation_;
        it->contents = static_cast<item_content *>(mem_alloc(1, sizeof(item_content)));
        it->contents->features = featureset_new();
        it->contents->relations = featureset_new();
        featureset_set_string(it->contents->features, "name", token.substr(0, k).c_str());
        featureset_set_string(it->contents->features, "punc", token.substr(k).c_str());
        if (!items_.empty()) {
            items_.back()->next = it;
            it->prev = items_.back();
        } else {
            relation_->head = it;
        }
        relation_->tail = it;
        items_.push_back(it);
        i = j;
    }
}

TokenRow::~TokenRow() {
    for (item *it : items_) {
        featureset_delete(it->contents->features);
        featureset_delete(it->contents->relations);
        mem_free(it->contents);
        mem_free(it);
    }
    featureset_delete(relation_->features);
    mem_free(relation_->name);
    mem_free(relation_);
}

void TokenRow::set_all(const char *name, const char *value) {
    for (item *it : items_) featureset_set_string(it->contents->features, name, value);
}

std::string take_words(val *list) {
    std::string out;
    for (val *c = list; c; c = list_tail(c)) {
        if (!out.empty()) out += ' ';
        out += value_as_string(list_head(c));
    }
    value_release(list);
    return out;
}

std::string read_text(const std::string &text, const char *say_as, const char *format) {
    TokenRow row(text);
    if (say_as) row.set_all("interpret-as", say_as);
    if (format) row.set_all("interpret-as-format", format);
    std::string out;
    for (int i = 0; i < row.size(); ++i) {
        item *t = row.at(i);
        std::string words = take_words(tokentowords_func(t));
        val *b = sentence_boundary_func(t);
        int boundary = value_as_int(b);
        value_release(b);
        if (!out.empty()) out += '\n';
        out += std::string(token_name(t)) + '\t' + token_punc(t) + '\t' + std::to_string(boundary) +
               '\t' + words;
    }
    return out;
}
