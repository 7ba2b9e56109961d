// The reference host's speaker on a small built voice: tokens are read with
// the tokens after them in place (so speech says what `lumi utt` reads),
// text fed in pieces is said as the whole text is, and phoneme input is held
// to the same length limits as text.
#include "host/speaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/utterance.h"
#include "core/val.h"
#include "host/utterance_builder.h"
#include "support/small_voice.h"
#include "text_encoding.h"

using namespace lumi;

namespace {

lumi_host::Synthesizer &synth() {
    static auto *s = [] {
        auto *p = new lumi_host::Synthesizer;
        std::string error;
        EXPECT_TRUE(p->open(lumi_test::small_voice().c_str(), error)) << error;
        return p;
    }();
    return *s;
}

std::string latin9(const std::string &utf8) {
    return lumi_cli::text_to_voice(utf8, lumi_cli::text_encoding::utf8, "speaker_test", nullptr);
}

// Word and segment names of utterances in order; pauses are left out of the
// segments (each spoken sentence is an utterance with pauses of its own).
struct Reading {
    std::vector<std::string> words, segments;
    size_t utterances = 0;
    size_t max_segments = 0;  // in one utterance
};

void add_utterance(Reading &r, utterance *utt) {
    ++r.utterances;
    for (item *w = utterance_relation(utt, "Word")->head; w; w = item_next(w))
        r.words.push_back(item_feature_string(w, "name"));
    size_t n = 0;
    for (item *s = utterance_relation(utt, "Segment")->head; s; s = item_next(s), ++n)
        if (std::string(item_feature_string(s, "name")) != "pau")
            r.segments.push_back(item_feature_string(s, "name"));
    r.max_segments = std::max(r.max_segments, n);
}

// What the speaker said, sentence by sentence, from its own record of each
// utterance; with `piece` > 0 the text is fed that many bytes at a time.
struct Spoken {
    Reading reading;
    std::vector<int16_t> samples;
};

Spoken speak(const std::string &text, size_t piece = 0) {
    Spoken out;
    lumi_host::Speaker speaker(synth());
    speaker.set_sentence_observer([&](utterance *utt) { add_utterance(out.reading, utt); });
    auto sink = [&](std::span<const int16_t> s) {
        out.samples.insert(out.samples.end(), s.begin(), s.end());
    };
    if (piece == 0) {
        EXPECT_TRUE(speaker.speak_text(text, sink));
    } else {
        speaker.begin(sink);
        for (size_t at = 0; at < text.size(); at += piece) speaker.feed(text.substr(at, piece));
        EXPECT_TRUE(speaker.finish());
    }
    return out;
}

// The whole text as one utterance, as `lumi utt` builds it.
Reading utt_reading(const std::string &text) {
    Reading r;
    utterance *utt = lumi_host::build_utterance(synth().voice_object(), text.c_str());
    add_utterance(r, utt);
    utterance_delete(utt);
    return r;
}

std::string joined(const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &w : v) s += (s.empty() ? "" : " ") + w;
    return s;
}

}  // namespace

TEST(Speaker, SaysWhatTheUtteranceReadsWhereReadingsLookAhead) {
    struct Case {
        const char *text;
        const char *words;  // a stretch the spoken words must hold
    };
    for (const Case &c : {
             Case{"Hlaupið var 42 kílómetra langt.", "fjörutíu og tvo kílómetra"},
             Case{"Eftir 3 daga kom hann.", "eftir þrjá daga"},
             Case{"Við gengum 5 til 10 kílómetra.", "fimm til tíu kílómetra"},
             Case{"Hann kom 3. maí. Hún fór 2 dögum síðar.", "þriðja maí"},
             Case{"Kona fer heim. Þau eiga 4 börn og 2 dætur.", "fjögur börn og tvær dætur"},
         }) {
        SCOPED_TRACE(c.text);
        const std::string text = latin9(c.text);
        const Reading expected = utt_reading(text);
        const Spoken whole = speak(text);
        EXPECT_EQ(whole.reading.words, expected.words);
        EXPECT_EQ(whole.reading.segments, expected.segments);
        EXPECT_NE(joined(whole.reading.words).find(latin9(c.words)), std::string::npos)
            << lumi_cli::text_from_voice(joined(whole.reading.words),
                                         lumi_cli::text_encoding::utf8);
        // Fed in pieces that end inside tokens, the text is said alike.
        for (size_t piece : {size_t{1}, size_t{7}}) {
            SCOPED_TRACE(piece);
            const Spoken fed = speak(text, piece);
            EXPECT_EQ(fed.reading.words, expected.words);
            EXPECT_EQ(fed.samples, whole.samples);
        }
    }
}

TEST(Speaker, PhonemeInputKeepsUtterancesShort) {
    // A <phoneme> thousands of phones long is said as several bounded
    // utterances, as long text is.
    std::string ph;
    for (int k = 0; k < 600; ++k) ph += "kO.na ";
    for (const std::string &phones : {ph, std::string(3000, 'a')}) {
        SCOPED_TRACE(phones.substr(0, 12));
        std::vector<lumi_host::SsmlPiece> pieces(1);
        pieces[0].kind = lumi_host::SsmlPiece::kPhoneme;
        pieces[0].text = "kona";
        pieces[0].phonemes = phones;
        Reading r;
        size_t samples = 0;
        lumi_host::Speaker speaker(synth());
        speaker.set_sentence_observer([&](utterance *utt) { add_utterance(r, utt); });
        ASSERT_TRUE(speaker.speak_ssml(
            pieces, [](const std::string &s) { return s; },
            [&](std::span<const int16_t> s) { samples += s.size(); }));
        EXPECT_GE(r.utterances, 3u);
        EXPECT_LE(r.max_segments, 1200u);
        EXPECT_GT(r.segments.size(), phones.size() / 3);
        EXPECT_EQ(speaker.stats().samples, samples);
    }
}
