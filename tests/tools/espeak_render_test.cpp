// espeak-ng rendering of the voice's phones and the alignment of its events.
#include "espeak_render.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace er = espeak_render;

namespace {

// With 47 rows all found in a table of 47 entries, neither side can hold a phone the other lacks,
// provided no phone has two rows.
TEST(EspeakMapping, MatchesTheMappingFileForAll47Phones) {
    std::ifstream in(LUMI_SOURCE_DIR "/data/espeak/phones_to_espeak.tsv");
    ASSERT_TRUE(in) << "data/espeak/phones_to_espeak.tsv";
    size_t rows = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream cols(line);
        std::string phone, espeak, events, initial;
        std::getline(cols, phone, '\t');
        std::getline(cols, espeak, '\t');
        std::getline(cols, events, '\t');
        // The strings are new for each line, so a row without a fourth column leaves this empty
        // and must match an empty word_initial.
        std::getline(cols, initial, '\t');
        const er::PhoneMapping *m = er::find_mapping(phone);
        ASSERT_NE(m, nullptr) << phone;
        EXPECT_EQ(espeak, m->espeak) << phone;
        EXPECT_EQ(events, m->events) << phone;
        EXPECT_EQ(initial, m->word_initial) << phone;
        ++rows;
    }
    EXPECT_EQ(rows, 47u);
    EXPECT_EQ(er::phone_mappings().size(), 47u);
}

// Phones are joined by "|" and words by a space. A trailing 1 on a vowel turns into a leading
// stress mark and "-" leaves nothing behind, so k oo1 - n a becomes k|'O:|n|a.
TEST(EspeakMapping, PhonemeStrings) {
    struct Case {
        std::vector<er::Word> words;
        const char *text;
    } cases[] = {
        {{{"pau"}, {"k", "oo1", "-", "n", "a"}, {"pau"}}, "_: k|'O:|n|a _:"},
        {{{"nh", "ii1", "-", "v", "ue", "r"}}, "h|n#|'i:|v|y|r"},  // word-initial variant
        {{{"b", "a1", "-", "nh", "a"}}, "b|'a|n#|h|a"},            // inner nh
        {{{"cj", "ee1", "-", "v", "a"}}, "J|'E:|:|v|a"},           // length mark
        {{{"hh", "e1", "j", "-", "mh", "d", "a"}}, "h|'E|j|m#|h|d|a"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_EQ(er::phoneme_string(c.words, &error), c.text);
        EXPECT_EQ(error, "");
    }
    std::string error;
    // One unknown phone empties the whole result, even though "a1" before it is known, and the
    // error names the phone.
    EXPECT_EQ(er::phoneme_string({{"a1", "xyz"}}, &error), "");
    EXPECT_NE(error.find("xyz"), std::string::npos);
}

// The tests of this suite share one renderer, opened before the first and deleted after the last.
// They must leave it usable for each other.
class EspeakRender : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        std::string error;
        // release() hands ownership to the raw static pointer, so TearDownTestSuite has to delete
        // it.
        renderer_ = er::Renderer::open(er::Options{}, &error).release();
        ASSERT_NE(renderer_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete renderer_;
        renderer_ = nullptr;
    }
    static er::Renderer *renderer_;
};
er::Renderer *EspeakRender::renderer_ = nullptr;

TEST_F(EspeakRender, AlignsEveryPhoneWithPositiveDurations) {
    // kona, hnífur, níu (espeak-ng inserts a glide after the i-vowel), banki.
    std::vector<er::Word> words = {{"pau"},
                                   {"k", "oo1", "-", "n", "a"},
                                   {"nh", "ii1", "-", "v", "ue", "r"},
                                   {"n", "ii1", "-", "ue"},
                                   {"b", "a1", "w", "-", "ngh", "cj", "ih"},
                                   {"pau"}};
    er::Rendering r;
    std::string error;
    ASSERT_TRUE(renderer_->render(words, &r, &error)) << error;
    EXPECT_EQ(r.sample_rate, 22050);
    std::vector<std::string> names;
    for (const auto &p : r.phones) names.push_back(p.name);
    // The names come back without stress digits and syllable marks: "oo1" is reported as "oo" with
    // its stressed flag set. The glide that espeak-ng adds in the fourth word must not appear as a
    // phone of its own, which keeps the list at 20.
    EXPECT_EQ(names, (std::vector<std::string>{"pau", "k",  "oo",  "n",  "a",  "nh", "ii",
                                               "v",   "ue", "r",   "n",  "ii", "ue", "b",
                                               "a",   "w",  "ngh", "cj", "ih", "pau"}));
    EXPECT_EQ(r.phones.front().start, 0);
    EXPECT_EQ(r.phones.back().end, static_cast<int64_t>(r.samples.size()));
    // Together with the two checks above, this shows that the phones cover the samples from first
    // to last with no gap, overlap or empty phone.
    for (size_t i = 0; i < r.phones.size(); ++i) {
        EXPECT_LT(r.phones[i].start, r.phones[i].end) << i;
        if (i > 0) {
            EXPECT_EQ(r.phones[i].start, r.phones[i - 1].end) << i;
        }
    }
    EXPECT_TRUE(r.phones[2].stressed);
    EXPECT_FALSE(r.phones[3].stressed);
    // The stressed long vowel is longer than the unstressed short one.
    EXPECT_GT(r.phones[2].end - r.phones[2].start, r.phones[4].end - r.phones[4].start);
}

TEST_F(EspeakRender, LongInputIsRenderedInPiecesSplitAtPauses) {
    std::vector<er::Word> words = {{"pau"}};
    for (int i = 0; i < 60; ++i) {
        words.push_back({"k", "oo1", "-", "n", "a"});
        if (i % 5 == 4) words.push_back({"pau"});
    }
    er::Rendering r;
    std::string error;
    ASSERT_TRUE(renderer_->render(words, &r, &error)) << error;
    // One leading pause, 60 words of 4 phones and a pause after every fifth word give 1 + 240 + 12
    // = 253. A pause lost or doubled where pieces join would change the count.
    ASSERT_EQ(r.phones.size(), 1u + 60 * 4 + 12);
    for (size_t i = 1; i < r.phones.size(); ++i) {
        EXPECT_EQ(r.phones[i].start, r.phones[i - 1].end) << i;
        EXPECT_LT(r.phones[i].start, r.phones[i].end) << i;
    }
    EXPECT_EQ(r.phones.back().end, static_cast<int64_t>(r.samples.size()));
}

TEST_F(EspeakRender, PauseLengthCanBeSet) {
    er::Rendering r;
    std::string error;
    ASSERT_TRUE(renderer_->render({{"pau"}, {"s", "a1"}, {"pau"}, {"s", "a1"}}, &r, &error))
        << error;
    // The phones are pau, s, a, pau, s, a, so index 3 is the inner pause and index 4 the "s" after
    // it. The new length is in samples, and everything behind the pause has to shift by the
    // difference.
    size_t before = r.samples.size();
    int64_t old_len = r.phones[3].end - r.phones[3].start;
    int64_t s_start = r.phones[4].start;
    ASSERT_TRUE(er::set_pause_length(&r, 3, 4410));
    EXPECT_EQ(r.phones[3].end - r.phones[3].start, 4410);
    EXPECT_EQ(r.samples.size(), before + 4410 - old_len);
    EXPECT_EQ(r.phones[4].start, s_start + 4410 - old_len);
    // Now the pause shrinks, so samples are removed, and the last phone must still end where the
    // samples do.
    ASSERT_TRUE(er::set_pause_length(&r, 3, 10));
    EXPECT_EQ(r.phones[3].end - r.phones[3].start, 10);
    EXPECT_EQ(r.phones.back().end, static_cast<int64_t>(r.samples.size()));
    EXPECT_FALSE(er::set_pause_length(&r, 1, 100));  // not a pause
}

TEST(EspeakStopClosures, MoveFromThePhoneBeforeToTheStop) {
    // 1 kHz: samples are milliseconds. "a" is sound up to 60 and silence
    // from 60 to 100, where the events start the stop "t".
    struct Case {
        const char *before;
        int64_t silent_from;  // the silence before the stop starts here
        int64_t stop_start;   // where the stop starts afterwards
    };
    for (const Case &c : {Case{"a", 60, 60},
                          // At most half the phone before goes to the stop.
                          Case{"a", 10, 50},
                          // Shorter than 5 ms: left alone.
                          Case{"a", 97, 100},
                          // After a pause nothing moves.
                          Case{"pau", 60, 100}}) {
        SCOPED_TRACE(c.silent_from);
        er::Rendering r;
        r.sample_rate = 1000;
        // Sound is a constant 3000 and silence a constant 20, low but not zero, so the search for
        // silence has to work by level.
        r.samples.assign(160, 3000);
        for (int64_t i = c.silent_from; i < 100; ++i) r.samples[static_cast<size_t>(i)] = 20;
        r.phones = {{c.before, false, 0, 100}, {"t", false, 100, 130}, {"a", false, 130, 160}};
        // The caller's predicate decides which phones are stops, and the result counts the stops
        // that gained a closure. In the first case the shared boundary goes from 100 back to 60.
        const size_t moved =
            er::give_closures_to_stops(&r, [](const std::string &p) { return p == "t"; });
        EXPECT_EQ(moved, c.stop_start != 100 ? 1u : 0u);
        EXPECT_EQ(r.phones[0].end, c.stop_start);
        EXPECT_EQ(r.phones[1].start, c.stop_start);
        // The end of the stop stays put, so the stop grows from 30 to 70 samples in the first
        // case, at the expense of the phone before it.
        EXPECT_EQ(r.phones[1].end, 130);
    }
}

TEST(EspeakRenderOptions, RatesAtOrAbove450AreRefused) {
    er::Options o;
    o.rate = 450;
    std::string error;
    // 450 is the first refused value. The result is null with an error text, and no shared
    // renderer is needed for this.
    EXPECT_EQ(er::Renderer::open(o, &error), nullptr);
    EXPECT_NE(error, "");
}

}  // namespace
