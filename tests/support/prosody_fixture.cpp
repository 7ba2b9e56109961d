// Small hand-built utterances for the prosody tests.
#include "support/prosody_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/featpath.h"
#include "core/utterance.h"
#include "core/val.h"
#include "host/utt.h"
#include "unitsel/ffuncs.h"
#include "unitsel/phoneset.h"

using namespace lumi;

namespace prosody_test {

val *phone_list(const char *phones) {
    std::istringstream in(phones);
    val *list = nullptr;
    // list_cons adds at the front, so "k a" is collected as a, k and has to be reversed at the
    // end.
    for (std::string p; in >> p;) list = list_cons(make_string_value(p.c_str()), list);
    return list_reverse(list);
}

TestUtt::TestUtt(bool start_pause) : utt_(utterance_new(nullptr)), builder_(nullptr) {
    // The phone set and feature functions go in before the builder adds its first segment, so
    // every item is built in an utterance that already has them.
    featureset_set(utt_->features, "phoneset", phoneset_value(voice_phoneset()));
    for (const feature_function_entry *e = voice_feature_functions(); e->name != nullptr; ++e) {
        featureset_set_ffunc(utt_->ffuncs, e->name, e->fn);
    }
    builder_ = new lumi_host::UtteranceBuilder(utt_);
    if (start_pause) builder_->add_pause();
}

TestUtt::~TestUtt() {
    // The builder was given the utterance, so it goes first.
    delete builder_;
    utterance_delete(utt_);
}

item *TestUtt::phrase(const char *name, const std::vector<Word> &words, bool pause_after) {
    item *p = builder_->add_phrase(name);
    for (const Word &w : words) {
        // One ISO-8859-15 text serves as both token and word name, so each word has exactly one
        // token.
        std::string text = latin9(w.name);
        item *token = builder_->add_token(text.c_str(), w.punc);
        item *word = builder_->add_word(token, text.c_str());
        builder_->add_phrase_word(p, word);
        val *phones = phone_list(w.phones);
        lumi_host::add_word_phones(builder_, word, phones);
        // The list was made here, so it is released here once the segments are built.
        value_release(phones);
    }
    if (pause_after) builder_->add_pause();
    return p;
}

std::vector<item *> TestUtt::items(const char *name) const {
    std::vector<item *> out;
    // Follows the top-level chain from the head; an empty relation gives an empty vector.
    for (item *it = utterance_relation(utt_, name)->head; it != nullptr; it = item_next(it)) {
        out.push_back(it);
    }
    return out;
}

std::string TestUtt::value(const item *it, const char *path) {
    val *v = path_value(it, path);
    std::string out;
    if (v->type == VT_INT) {
        out = std::to_string(v->v.i);
    } else if (v->type == VT_FLOAT) {
        out = std::to_string(v->v.f);
    } else {
        out = value_as_string(v);
    }
    // Holding and then releasing frees a value that nothing else holds and leaves a shared one as
    // it was. The text is copied first because v may be gone afterwards.
    value_release(value_hold(v));
    return out;
}

}  // namespace prosody_test
