// SSML spoken by the reference host on the small voice: what each element
// does to the words, durations, f0, samples and pauses, and the times of
// the words and marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/utterance.h"
#include "host/speaker.h"
#include "host/ssml.h"
#include "host/synth.h"
#include "support/small_voice.h"
#include "text_encoding.h"

using namespace lumi;

using lumi_host::TimedEvent;

namespace {

// Turns sample counts into seconds throughout the tests; synth() checks that the voice really has
// this rate.
constexpr int kRate = 22050;
constexpr int kQuiet = 8;  // samples this close to 0 count as silence

// Opens the voice on first use and keeps the one synthesizer for the whole run, never deleting it.
// Its state carries over from test to test, so a test that switches something on, such as tracing,
// has to switch it off again. The checks are EXPECTs because a gtest ASSERT returns void and
// cannot stand in a function that returns a value.
lumi_host::Synthesizer &synth() {
    static lumi_host::Synthesizer *s = [] {
        auto *p = new lumi_host::Synthesizer;
        std::string error;
        EXPECT_TRUE(p->open(lumi_test::small_voice().c_str(), error)) << error;
        EXPECT_EQ(p->sample_rate(), kRate);
        return p;
    }();
    return *s;
}

struct Segment {
    std::string name;
    // Duration in seconds. The f0 scale is 1 where the host set none on the segment.
    double duration, f0_scale;
};
struct Sentence {
    std::vector<std::string> words;
    std::vector<Segment> segments;
};
// Everything one spoken document gave, copied out so that it outlives the speaker. The samples are
// all deliveries joined; there is one entry in sentences for each utterance the observer saw.
struct Heard {
    bool ok = false;
    std::string error;
    std::vector<std::string> warnings;
    std::vector<std::vector<int16_t>> chunks;
    std::vector<int16_t> samples;
    std::vector<Sentence> sentences;
    std::vector<TimedEvent> events;
};

// Speaks a document read whole, or (part > 0) fed to a reader `part` bytes
// at a time, each part spoken as far as it goes; `fed` then counts the
// samples delivered before the document's last part came.
Heard speak(const std::string &doc, lumi_host::AudioLoader loader = {}, size_t part = 0,
            size_t *fed = nullptr) {
    Heard h;
    lumi_host::Speaker speaker(synth());
    // The callbacks write into h by reference, which holds because the speaker is local to this
    // function and gone when it returns.
    speaker.set_sentence_observer([&](utterance *utt) {
        Sentence s;
        for (item *w = utterance_relation(utt, "Word")->head; w; w = item_next(w))
            s.words.push_back(item_feature_string(w, "name"));
        // A segment stores only the time it ends, counted from the start of the sentence, so its
        // duration is the difference from the one before: ends of 0.20 and 0.29 give 0.09 for the
        // second.
        double prev = 0;
        for (item *seg = utterance_relation(utt, "Segment")->head; seg; seg = item_next(seg)) {
            const double end = item_feature_float(seg, "end");
            s.segments.push_back({item_feature_string(seg, "name"), end - prev,
                                  item_has_feature(seg, "host_f0_scale")
                                      ? item_feature_float(seg, "host_f0_scale")
                                      : 1.0});
            prev = end;
        }
        h.sentences.push_back(s);
    });
    speaker.set_timing_sink([&](const TimedEvent &ev) { h.events.push_back(ev); });
    speaker.set_audio_loader(loader);
    // Pieces stay in UTF-8 and the speaker converts them with this. That is why events can give a
    // word as the document writes it while the voice works in its own encoding.
    auto to_latin9 = [](const std::string &s) {
        return lumi_cli::text_to_voice(s, lumi_cli::text_encoding::utf8, "ssml_speech_test",
                                       nullptr);
    };
    // A span does not own its samples, so they are copied before the sink returns.
    auto sink = [&](std::span<const int16_t> s) {
        h.chunks.emplace_back(s.begin(), s.end());
        h.samples.insert(h.samples.end(), s.begin(), s.end());
    };
    // The two branches are meant to give the same result; the streaming tests compare them.
    // Warnings from the parser itself are not collected here, as parse_ssml is given no list for
    // them.
    if (part == 0) {
        std::vector<lumi_host::SsmlPiece> pieces;
        lumi_host::SsmlError e;
        EXPECT_TRUE(lumi_host::parse_ssml(doc, pieces, e)) << e.message;
        h.ok = speaker.speak_ssml(pieces, to_latin9, sink);
    } else {
        lumi_host::SsmlReader reader;
        speaker.ssml_begin(to_latin9, sink);
        for (size_t at = 0; at < doc.size(); at += part) {
            // True only in the last round, before its bytes are fed. For 40 bytes in parts of 16,
            // the rounds start at 0, 16 and 32, and 32 + 16 >= 40 takes the count there.
            if (fed && at + part >= doc.size()) *fed = h.samples.size();
            // A part may end inside a tag or between the two bytes of an ó, so the reader has to
            // keep what is incomplete for the next call. substr clips the last part to what is
            // left.
            EXPECT_TRUE(reader.feed(doc.substr(at, part))) << reader.error().message;
            speaker.ssml_take(reader);
        }
        // The order matters: finish() tells the reader that no more bytes come, the take after it
        // hands over what was still held back, and only then is the speaker told to end.
        EXPECT_TRUE(reader.finish()) << reader.error().message;
        speaker.ssml_take(reader);
        h.ok = speaker.ssml_finish();
    }
    h.error = speaker.error();
    h.warnings = speaker.warnings();
    return h;
}

// Joins the words of all sentences with single spaces, so sentence limits vanish: two documents
// compare equal when the same words are spoken, even if they were divided differently.
std::string words_of(const Heard &h) {
    std::string out;
    for (const Sentence &s : h.sentences)
        for (const std::string &w : s.words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// The longest run of silence that neither begins nor ends the samples, in
// seconds.
double longest_inner_silence(const std::vector<int16_t> &s) {
    // Silence at both ends is cut off first, so that lead-in and closing pauses do not count. For
    // 0, 0, 500, 3, -2, 700, 0 the range is 2 to 6 and the longest run is 2 samples. If everything
    // is quiet, the range is empty and the result is 0.
    size_t first = 0, last = s.size();
    while (first < last && std::abs(s[first]) <= kQuiet) ++first;
    while (last > first && std::abs(s[last - 1]) <= kQuiet) --last;
    size_t best = 0, run = 0;
    for (size_t k = first; k < last; ++k) {
        // One louder sample starts the count again, so a click within a pause would split it and
        // shorten the result.
        run = std::abs(s[k]) <= kQuiet ? run + 1 : 0;
        best = std::max(best, run);
    }
    return static_cast<double>(best) / kRate;
}

}  // namespace

TEST(SsmlSpeech, SubSpeaksTheAliasAndTimesTheWrittenWord) {
    Heard alias = speak("<speak>Já <sub alias=\"kona fer heim\">KFH</sub>.</speak>");
    // The same words written out. They are spoken alike, so their times serve as the reference for
    // the alias.
    Heard plain = speak("<speak>Já kona fer heim.</speak>");
    ASSERT_TRUE(alias.ok);
    EXPECT_EQ(words_of(alias), words_of(plain));
    // Four words are spoken but there are only two events, "Já" and "KFH": events follow the words
    // as written.
    ASSERT_EQ(alias.events.size(), 2u);
    EXPECT_EQ(alias.events[1].text, "KFH");
    // 7 for <speak>, 3 for "Já " and 27 for the <sub> tag: the position of KFH itself, not of the
    // alias.
    EXPECT_EQ(alias.events[1].source_char, 37);
    // The written word spans the alias's three spoken words.
    ASSERT_EQ(plain.events.size(), 4u);
    EXPECT_DOUBLE_EQ(alias.events[1].start, plain.events[1].start);
    EXPECT_DOUBLE_EQ(alias.events[1].end, plain.events[3].end);
}

TEST(SsmlSpeech, SayAsKinds) {
    struct Case {
        // Each row gives two documents that must yield the same words, so no phonetic or
        // spelled-out expectation is needed. With "dmy", 15.3.99 has to come out like 15.3.1999,
        // the short year read in full; the ordinal row holds an Arabic and a Roman numeral to one
        // reading.
        const char *marked, *as_read;
    } cases[] = {
        // A telephone number digit by digit, in its groups.
        {"<say-as interpret-as=\"telephone\">555-12</say-as>",
         "<say-as interpret-as=\"digits\">555</say-as> <say-as "
         "interpret-as=\"digits\">12</say-as>"},
        {"<say-as interpret-as=\"spell-out\">kfh</say-as>",
         "<say-as interpret-as=\"characters\">kfh</say-as>"},
        {"<say-as interpret-as=\"time\">14:05</say-as>", "14:05"},
        {"<say-as interpret-as=\"currency\">EUR 5</say-as>", "5€"},
        {"<say-as interpret-as=\"cardinal\">21</say-as>", "21"},
        {"<say-as interpret-as=\"ordinal\">21</say-as>",
         "<say-as interpret-as=\"ordinal\">XXI</say-as>"},
        {"<say-as interpret-as=\"date\" format=\"dmy\">15.3.99</say-as>", "15.3.1999"},
        {"<say-as interpret-as=\"fraction\">3/4</say-as>",
         "<say-as interpret-as=\"fraction\">3/4</say-as>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.marked);
        Heard a = speak(std::string("<speak>") + c.marked + "</speak>");
        Heard b = speak(std::string("<speak>") + c.as_read + "</speak>");
        EXPECT_TRUE(a.ok);
        // Without this, two documents that both spoke nothing would pass as equal.
        EXPECT_FALSE(words_of(a).empty());
        EXPECT_EQ(words_of(a), words_of(b));
    }
    // The telephone number is not read as a number.
    EXPECT_EQ(words_of(speak("<speak><say-as interpret-as=\"telephone\">5551234</say-as></speak>")),
              words_of(speak("<speak><say-as interpret-as=\"digits\">5551234</say-as></speak>")));
    // The contrast gives the check before it its force: if bare digits were read one by one
    // anyway, the telephone case would prove nothing.
    EXPECT_NE(words_of(speak("<speak>5551234</speak>")),
              words_of(speak("<speak><say-as interpret-as=\"digits\">5551234</say-as></speak>")));
}

TEST(SsmlSpeech, ProsodyRateAndEmphasisScaleDurations) {
    const Heard plain = speak("<speak>Kona fer heim.</speak>");
    // Its one sentence is the reference indexed for every case below.
    ASSERT_EQ(plain.sentences.size(), 1u);
    struct Case {
        const char *open, *close;
        // The expected factor on durations, the reciprocal of the rate: 200% means half as long.
        double factor;
    } cases[] = {
        {"<prosody rate=\"slow\">", "</prosody>", 1.25},
        {"<prosody rate=\"x-fast\">", "</prosody>", 1 / 1.6},
        {"<prosody rate=\"200%\">", "</prosody>", 0.5},
        {"<emphasis level=\"strong\">", "</emphasis>", 1.2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.open);
        Heard h = speak(std::string("<speak>") + c.open + "Kona fer heim." + c.close + "</speak>");
        ASSERT_EQ(h.sentences.size(), 1u);
        const auto &got = h.sentences[0].segments, &want = plain.sentences[0].segments;
        // The factor may stretch segments but not add or drop any, so they can be compared index
        // by index.
        ASSERT_EQ(got.size(), want.size());
        // Every segment but the pause before the first word.
        for (size_t k = 1; k < got.size(); ++k)
            EXPECT_NEAR(got[k].duration, want[k].duration * c.factor, 1e-4) << got[k].name;
        // The opening pause belongs to no word inside the element and keeps its length.
        EXPECT_NEAR(got[0].duration, want[0].duration, 1e-6);
        // The audio follows: units are brought to the durations.
        const double lead = want[0].duration * kRate;
        // The unscaled opening pause is taken off both sides, or it would pull the ratio towards
        // 1. With 4000 samples of lead in 20000 and a factor of 1.25, the result is 24000: 20000 /
        // 16000 is 1.25, while 24000 / 20000 would be 1.2. The tolerance is 3% of the factor.
        EXPECT_NEAR((h.samples.size() - lead) / (plain.samples.size() - lead), c.factor,
                    0.03 * c.factor);
    }
}

TEST(SsmlSpeech, PitchAndEmphasisSetTheF0ScaleOfTheirWords) {
    // Three words with three scales: none, two semitones, and the one semitone of plain emphasis.
    Heard h = speak(
        "<speak>Kona <prosody pitch=\"+2st\">fer</prosody> <emphasis>heim</emphasis>.</speak>");
    ASSERT_EQ(h.sentences.size(), 1u);
    std::vector<double> scales;
    for (const Segment &s : h.sentences[0].segments)
        if (s.name != "pau") scales.push_back(s.f0_scale);
    // k o n a | f E r | h ei m: the phones as the voice has them.
    ASSERT_GE(scales.size(), 8u);
    const double two = std::pow(2.0, 2.0 / 12), one = std::pow(2.0, 1.0 / 12);
    // The first phone is from "Kona", outside both elements, and the last from "heim", inside the
    // emphasis. The middle word is searched for rather than indexed, so the test does not depend
    // on how many phones each word has.
    EXPECT_DOUBLE_EQ(scales.front(), 1.0);
    EXPECT_NEAR(scales.back(), one, 1e-6);
    EXPECT_NE(std::find_if(scales.begin(), scales.end(),
                           [&](double v) { return std::abs(v - two) < 1e-6; }),
              scales.end());
}

TEST(SsmlSpeech, OneWordsPitchAloneIsApplied) {
    // The only scale of the sentence is the f0 of its middle word: the pass
    // that decides whether the sentence needs shaping reads each word's
    // duration and f0 scales, kept per word, and must see this one.
    Heard h = speak("<speak>Kona <prosody pitch=\"+2st\">fer</prosody> heim.</speak>");
    ASSERT_EQ(h.sentences.size(), 1u);
    const double two = std::pow(2.0, 2.0 / 12);
    int raised = 0, plain = 0;
    for (const Segment &s : h.sentences[0].segments) {
        // Pauses are left out so that only phones of words are counted.
        if (s.name == "pau") continue;
        if (std::abs(s.f0_scale - two) < 1e-6) ++raised;
        if (s.f0_scale == 1.0) ++plain;
    }
    // Low bounds, for three phones in "fer" and seven in the other two words. Together they show
    // that the scale reaches its word and does not spread to the rest of the sentence.
    EXPECT_GE(raised, 2);
    EXPECT_GE(plain, 4);
}

TEST(SsmlSpeech, VolumeScalesTheSamples) {
    Heard plain = speak("<speak>Kona fer heim.</speak>");
    Heard soft = speak("<speak><prosody volume=\"50\">Kona fer heim.</prosody></speak>");
    Heard silent = speak("<speak><prosody volume=\"silent\">Kona fer heim.</prosody></speak>");
    // Volume must not change the timing. Equal sizes also let the loop index both recordings with
    // k.
    ASSERT_EQ(plain.samples.size(), soft.samples.size());
    double e_plain = 0, e_soft = 0;
    int peak_plain = 0, peak_soft = 0;
    for (size_t k = 0; k < plain.samples.size(); ++k) {
        // Summed as double because a single square can reach 2^30, and two of those already
        // overflow an int.
        e_plain += double(plain.samples[k]) * plain.samples[k];
        e_soft += double(soft.samples[k]) * soft.samples[k];
        peak_plain = std::max(peak_plain, std::abs(int(plain.samples[k])));
        peak_soft = std::max(peak_soft, std::abs(int(soft.samples[k])));
    }
    // Energy goes with the square of the amplitude, so a volume of 50, a factor of 0.5, leaves
    // 0.25 of it.
    EXPECT_NEAR(e_soft / e_plain, 0.25, 0.02);
    // The 1 leaves room for rounding: with a plain peak of 9001, integer division gives 4500,
    // while half of it may round to 4501.
    EXPECT_LE(peak_soft, peak_plain / 2 + 1);
    int peak_silent = 0;
    for (int16_t v : silent.samples) peak_silent = std::max(peak_silent, std::abs(int(v)));
    // Held to less than a tenth of the normal peak, not to exact zeros.
    EXPECT_LT(peak_silent, peak_plain / 10);
}

TEST(SsmlSpeech, BreakReplacesThePauseWhereItStands) {
    struct Case {
        const char *doc;
        // The fourth row has no full stop before its break, so there the break alone has to divide
        // the text into two sentences.
        double gap;  // seconds of silence between the words around the break
    } cases[] = {
        {"<speak>Kona fer heim. <break time=\"500ms\"/>Sólin skín.</speak>", 0.5},
        {"<speak>Kona fer heim.<break time=\"1s\"/> Sólin skín.</speak>", 1.0},
        {"<speak>Kona fer heim. <break strength=\"weak\"/>Sólin skín.</speak>", 0.2},
        {"<speak>Kona fer heim <break time=\"300ms\"/>sólin skín.</speak>", 0.3},
        {"<speak><p>Kona fer heim.</p><break time=\"100ms\"/><p>Sólin skín.</p></speak>", 0.1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.doc);
        Heard h = speak(c.doc);
        ASSERT_TRUE(h.ok);
        const double gap = longest_inner_silence(h.samples);
        // The run may fall 1 ms short, and may be 30 ms longer because the quiet edges of the
        // words join it. For 500 ms that is 0.499 to 0.53. A sentence pause added to the break,
        // instead of replaced by it, would go past the upper bound.
        EXPECT_GE(gap, c.gap - 1e-3);
        EXPECT_LE(gap, c.gap + 0.03);
        // The sentence after the break starts without its own pause.
        ASSERT_EQ(h.sentences.size(), 2u);
        // If this pause kept its length it would be heard on top of the break.
        EXPECT_EQ(h.sentences[1].segments[0].duration, 0.0);
    }
    // Without a break the sentence pause stands.
    EXPECT_GT(longest_inner_silence(speak("<speak>Kona fer heim. Sólin skín.</speak>").samples),
              0.3);
}

TEST(SsmlSpeech, AudioInsertsTheFileOrSpeaksItsFallback) {
    // A thousand equal samples, a pattern that speech does not produce, so finding it in the
    // output can only mean the file was put in.
    const std::vector<int16_t> beep(1000, 1234);
    // Stands in for reading a file: it knows one name and fails for others with a reason, which
    // the last case looks for in the error.
    auto loader = [&](const std::string &src, int rate, std::vector<int16_t> &s, std::string &why) {
        EXPECT_EQ(rate, kRate);
        if (src != "beep.wav") {
            why = "no such file";
            return false;
        }
        s = beep;
        return true;
    };
    Heard h = speak("<speak>Kona fer heim. <audio src=\"beep.wav\">píp</audio> Sólin skín.</speak>",
                    loader);
    ASSERT_TRUE(h.ok);
    // The file was found, so its fallback "píp" must not be among the words.
    EXPECT_EQ(words_of(h), words_of(speak("<speak>Kona fer heim. Sólin skín.</speak>")));
    // The search wants all 1000 samples in a row and unaltered, so the insert may be neither
    // scaled nor broken up by speech.
    EXPECT_NE(std::search(h.samples.begin(), h.samples.end(), beep.begin(), beep.end()),
              h.samples.end());

    Heard fallback = speak("<speak><audio src=\"gone.wav\">kona fer heim</audio></speak>", loader);
    EXPECT_TRUE(fallback.ok);
    EXPECT_EQ(words_of(fallback), words_of(speak("<speak>kona fer heim</speak>")));
    // With a fallback to speak, a file that cannot be loaded is only a warning that names it, and
    // the document still succeeds.
    ASSERT_EQ(fallback.warnings.size(), 1u);
    EXPECT_NE(fallback.warnings[0].find("gone.wav"), std::string::npos);

    // With no fallback the same failure ends in an error, which has to carry both the source and
    // the loader's own reason.
    Heard missing = speak("<speak>Kona. <audio src=\"gone.wav\"/> Heim.</speak>", loader);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("gone.wav"), std::string::npos);
    EXPECT_NE(missing.error.find("no such file"), std::string::npos);
}

TEST(SsmlSpeech, WordsAndMarksComeInOrderWithTheirTimes) {
    const std::string doc =
        "<speak>Kona <mark name=\"a\"/>fer heim. <break time=\"200ms\"/><mark name=\"b\"/>"
        "Sólin skín.<mark name=\"end\"/></speak>";
    Heard h = speak(doc);
    ASSERT_TRUE(h.ok);
    struct Want {
        TimedEvent::Kind kind;
        const char *text;
    } want[] = {{TimedEvent::kWord, "Kona"}, {TimedEvent::kMark, "a"},
                {TimedEvent::kWord, "fer"},  {TimedEvent::kWord, "heim"},
                {TimedEvent::kMark, "b"},    {TimedEvent::kWord, "Sólin"},
                {TimedEvent::kWord, "skín"}, {TimedEvent::kMark, "end"}};
    // Stops on a wrong count, as the loop and the checks after it use fixed indexes.
    ASSERT_EQ(h.events.size(), std::size(want));
    const double total = static_cast<double>(h.samples.size()) / kRate;
    double last = 0;
    for (size_t k = 0; k < h.events.size(); ++k) {
        const TimedEvent &e = h.events[k];
        SCOPED_TRACE(e.text);
        EXPECT_EQ(e.kind, want[k].kind);
        EXPECT_EQ(e.text, want[k].text);
        EXPECT_GE(e.start, last - 1e-9);
        EXPECT_LE(e.end, total + 1e-9);
        // For a word the next event may not start before its end, so words cannot overlap. A mark
        // has no length to respect, so only its start counts.
        last = e.kind == TimedEvent::kWord ? e.end : e.start;
        if (e.kind != TimedEvent::kWord) continue;
        // The word as written, at its place in the document.
        const std::string utf8_before = doc.substr(0, doc.find(e.text));
        long long chars = 0;
        // Continuation bytes of UTF-8 have the form 10xxxxxx and are passed over, so characters
        // are counted: the three bytes of "Só" count 2.
        for (unsigned char ch : utf8_before) chars += (ch & 0xC0) != 0x80;
        EXPECT_EQ(e.source_char, chars);
        // Its span holds sound.
        EXPECT_GT(e.end, e.start);
        int peak = 0;
        // Times go back to sample indexes here, so a span shifted into a pause would show as a low
        // peak.
        for (size_t s = size_t(e.start * kRate); s < size_t(e.end * kRate); ++s)
            peak = std::max(peak, std::abs(int(h.samples[s])));
        EXPECT_GT(peak, 500);
    }
    // A mark sits where the next word starts, or where the output ends.
    EXPECT_DOUBLE_EQ(h.events[1].start, h.events[2].start);
    // Mark "b" stands after the break in the document, so it gets the time of "Sólin" and not the
    // end of "heim".
    EXPECT_DOUBLE_EQ(h.events[4].start, h.events[5].start);
    EXPECT_NEAR(h.events[7].start, total, 1e-9);
    // The break's 200 ms lie between "heim" and "Sólin".
    EXPECT_NEAR(h.events[5].start - h.events[3].end, 0.2, 0.03);
}

TEST(SsmlSpeech, WordTimesCoverTheirUnits) {
    // Each sentence's segments by word, and the units the synthesizer placed.
    struct Said {
        std::vector<std::string> phones;
        // For each word, the indexes of its segments in phones.
        std::vector<std::vector<size_t>> word_segments;
        std::vector<lumi_host::TraceUnit> units;
        // Where the sentence begins in the whole output. Unit positions count from the start of
        // their own sentence and need this added to compare with event times.
        size_t first_sample = 0;
    };
    std::vector<Said> said;
    std::vector<TimedEvent> events;
    lumi_host::Synthesizer &s = synth();
    // The synthesizer is shared between tests, so whatever an earlier one left in the trace is
    // taken out and dropped before this one speaks.
    s.set_tracing(true);
    s.take_trace();
    lumi_host::Speaker speaker(s);
    speaker.set_sentence_observer([&](utterance *utt) {
        Said one;
        std::vector<item *> segs;
        for (item *seg = utterance_relation(utt, "Segment")->head; seg; seg = item_next(seg)) {
            segs.push_back(seg);
            one.phones.push_back(item_feature_string(seg, "name"));
        }
        for (item *w = utterance_relation(utt, "Word")->head; w; w = item_next(w)) {
            std::vector<size_t> idx;
            // A word's phones are reached through its syllables. Those are items of another
            // relation than the list in segs, so item_same is used to match them instead of
            // comparing pointers.
            if (item *ws = item_in_relation(w, "SylStructure"))
                for (item *syl = item_first_daughter(ws); syl; syl = item_next(syl))
                    for (item *seg = item_first_daughter(syl); seg; seg = item_next(seg))
                        for (size_t k = 0; k < segs.size(); ++k)
                            if (item_same(segs[k], seg)) idx.push_back(k);
            // A word with no segments of its own gets no entry, which keeps word_segments in step
            // with the word events counted off below.
            if (!idx.empty()) one.word_segments.push_back(idx);
        }
        said.push_back(one);
    });
    // Fills in the entry that the observer pushed, so the observer has to run first for each
    // sentence. Taking the trace at this point keeps the units of one sentence apart from those of
    // the next.
    speaker.set_sentence_done([&](size_t first) {
        said.back().first_sample = first;
        said.back().units = s.take_trace();
    });
    speaker.set_timing_sink([&](const TimedEvent &e) { events.push_back(e); });
    std::vector<lumi_host::SsmlPiece> pieces;
    lumi_host::SsmlError err;
    ASSERT_TRUE(lumi_host::parse_ssml(
        "<speak>Kona fer heim. <break time=\"300ms\"/>S\xC3\xB3lin sk\xC3\xADn \xC3\xA1 "
        "<prosody rate=\"slow\">fj\xC3\xB6llin</prosody>.</speak>",
        pieces, err));
    auto to_latin9 = [](const std::string &t) {
        return lumi_cli::text_to_voice(t, lumi_cli::text_encoding::utf8, "ssml_speech_test",
                                       nullptr);
    };
    // The samples are thrown away: the check needs only events, segments and units.
    ASSERT_TRUE(speaker.speak_ssml(pieces, to_latin9, [](std::span<const int16_t> ) {}));
    s.set_tracing(false);

    // A unit inside a word (from one of its phones to the next) lies in the
    // word's time span, give or take the grains that reach past its edges.
    constexpr double kGrainSeconds = 0.015;
    // Runs on across sentences, since the events are one list for the whole document.
    size_t event = 0, checked = 0;
    for (const Said &one : said) {
        size_t pair = 0;
        std::vector<int> unit_pair;
        // Units are named by their two phones, and the search moves only forward from the last
        // match, so a diphone that comes again later finds its later place. With phones pau, k, o
        // the unit "k-o" passes "pau-k" and gets pair 1. Once a unit matches nothing, it and those
        // after it get -1 and are skipped.
        for (const lumi_host::TraceUnit &u : one.units) {
            while (pair + 1 < one.phones.size() &&
                   one.phones[pair] + "-" + one.phones[pair + 1] != u.diphone)
                ++pair;
            unit_pair.push_back(pair + 1 < one.phones.size() ? static_cast<int>(pair) : -1);
        }
        for (const std::vector<size_t> &w : one.word_segments) {
            ASSERT_LT(event, events.size());
            const TimedEvent &e = events[event++];
            SCOPED_TRACE(e.text);
            for (size_t k = 0; k < one.units.size(); ++k) {
                const int p = unit_pair[k];
                // Only units with both phones in the word are compared. For a word on segments 1
                // to 4 these are the pairs 1, 2 and 3; pair 0 and pair 4 cross its edges and
                // partly belong to the neighbours.
                if (p < 0 || size_t(p) < w.front() || size_t(p) + 1 > w.back()) continue;
                // A sentence that begins at sample 22050 with a unit starting at 2205 puts that
                // unit at 1.1 s of the output.
                const double start = double(one.first_sample + one.units[k].start) / kRate;
                const double end = double(one.first_sample + one.units[k].end) / kRate;
                EXPECT_GE(start, e.start - kGrainSeconds) << one.units[k].diphone;
                EXPECT_LE(end, e.end + kGrainSeconds) << one.units[k].diphone;
                ++checked;
            }
        }
    }
    // Each event was matched with a word: none is left over, just as the ASSERT above makes sure
    // there are enough.
    EXPECT_EQ(event, events.size());
    // Units without a match are skipped silently, so this keeps the test from passing with nothing
    // compared.
    EXPECT_GT(checked, 10u);
}

TEST(SsmlSpeech, AMarkBeforeALongTokenComesOnce) {
    // A token over the host's token limit is read in pieces; the mark goes
    // before the first.
    const std::string long_word(250, 'a');
    Heard h = speak("<speak>Kona <mark name=\"m\"/>" + long_word + " heim.</speak>");
    ASSERT_TRUE(h.ok);
    size_t marks = 0, longs = 0;
    for (const TimedEvent &e : h.events) {
        // The comparisons are bools and add 0 or 1. A mark repeated for each piece of the word
        // would make the count more than 1.
        marks += e.kind == TimedEvent::kMark;
        longs += e.kind == TimedEvent::kWord && e.text == long_word;
    }
    EXPECT_EQ(marks, 1u);
    EXPECT_EQ(longs, 1u);  // its pieces are one word as written
}

TEST(SsmlSpeech, AStreamedDocumentSaysWhatTheWholeDocumentSays) {
    // Fed in small parts, each spoken as far as it goes: the same samples,
    // words, marks, times and warnings as the document read whole.
    auto loader = [](const std::string &src, int, std::vector<int16_t> &s, std::string &why) {
        if (src != "beep.wav") {
            why = "no such file";
            return false;
        }
        s.assign(500, 1234);
        return true;
    };
    // Between them these cover sentence ends, marks next to words, markup inside a sentence,
    // nested audio and both outcomes of a missing file. The last one fails, so the error must be
    // the same in both ways of reading too.
    const char *docs[] = {
        "<speak>Kona fer heim. Sólin skín á fjöllin. Já kona fer heim. Sólin skín.</speak>",
        "<speak>Já <sub alias=\"kona fer heim\">KFH</sub>. Sólin <mark name=\"a\"/>skín "
        "<say-as interpret-as=\"cardinal\">5</say-as>, á fjöllin.</speak>",
        "<speak><s>Kona fer heim</s><break time=\"200ms\"/><p>Sólin <prosody rate=\"slow\">skín "
        "á</prosody>. fjöllin <emphasis>heim</emphasis>.</p> Já <phoneme alphabet=\"x-sampa\" "
        "ph=\"j au\">já</phoneme>, kona.</speak>",
        "<speak>Kona fer heim. <audio src=\"beep.wav\">píp <audio src=\"x.wav\">já</audio> "
        "heim</audio> Sólin skín. <audio src=\"gone.wav\">kona fer heim</audio>.</speak>",
        "<speak>Kona fer heim. <audio src=\"gone.wav\"/> Sólin skín.</speak>",
    };
    for (const char *doc : docs) {
        const Heard whole = speak(doc, loader);
        // Parts of 1 byte cut every tag and every two-byte character; 7 and 64 cut at shifting
        // places and let more than one piece arrive in a part.
        for (size_t part : {1, 7, 64}) {
            SCOPED_TRACE(std::string(doc) + " in parts of " + std::to_string(part));
            const Heard streamed = speak(doc, loader, part);
            EXPECT_EQ(streamed.ok, whole.ok);
            EXPECT_EQ(streamed.error, whole.error);
            EXPECT_EQ(streamed.warnings, whole.warnings);
            EXPECT_EQ(words_of(streamed), words_of(whole));
            // Equal sample for sample, with no tolerance: how the document was divided on its way
            // in must leave no trace in the sound.
            EXPECT_EQ(streamed.samples, whole.samples);
            ASSERT_EQ(streamed.events.size(), whole.events.size());
            for (size_t k = 0; k < whole.events.size(); ++k) {
                EXPECT_EQ(streamed.events[k].kind, whole.events[k].kind);
                EXPECT_EQ(streamed.events[k].text, whole.events[k].text);
                EXPECT_EQ(streamed.events[k].source_char, whole.events[k].source_char);
                // Times are compared exactly as well, since both runs have to reach them by the
                // same arithmetic.
                EXPECT_EQ(streamed.events[k].start, whole.events[k].start);
                EXPECT_EQ(streamed.events[k].end, whole.events[k].end);
            }
        }
    }
}

TEST(SsmlSpeech, AStreamedDocumentIsSpokenBeforeItEnds) {
    // One long text without markup inside: its first sentences are spoken
    // while the rest has not come.
    std::string doc = "<speak>";
    for (int k = 0; k < 6; ++k) doc += "Kona fer heim. Sólin skín á fjöllin. ";
    // With parts of 16 bytes, almost the whole text has been fed when the last part comes, so
    // sentences that are complete by then can already have been spoken.
    doc += "</speak>";
    size_t before_end = 0;
    const Heard streamed = speak(doc, {}, 16, &before_end);
    ASSERT_TRUE(streamed.ok);
    // Both bounds are needed: above 0, speech began before the last part was fed; below the total,
    // the count was really taken before the end.
    EXPECT_GT(before_end, 0u);
    EXPECT_LT(before_end, streamed.samples.size());
}

TEST(SsmlSpeech, ASentenceGoesOutBeforeTheNextIsMadeAllButItsPause) {
    // Only the pause a sentence ends with waits for what comes next (a
    // break may take its place); its words are out before the next
    // sentence is synthesised.
    lumi_host::Speaker speaker(synth());
    size_t delivered = 0;
    std::vector<size_t> before_each;
    // Notes how many samples were out when each sentence came to the observer. The sink below
    // raises the same counter, so the order of the two callbacks is what is being measured.
    speaker.set_sentence_observer([&](utterance *) { before_each.push_back(delivered); });
    std::vector<lumi_host::SsmlPiece> pieces;
    lumi_host::SsmlError e;
    ASSERT_TRUE(lumi_host::parse_ssml("<speak>Kona fer heim. Sólin skín á fjöllin.</speak>", pieces, e));
    auto to_latin9 = [](const std::string &t) {
        return lumi_cli::text_to_voice(t, lumi_cli::text_encoding::utf8, "ssml_speech_test", nullptr);
    };
    ASSERT_TRUE(speaker.speak_ssml(pieces, to_latin9,
                                   [&](std::span<const int16_t> s) { delivered += s.size(); }));
    // One entry for each sentence; the checks below index both.
    ASSERT_EQ(before_each.size(), 2u);
    // The observer gets a sentence before any of its samples are delivered.
    EXPECT_EQ(before_each[0], 0u);
    // More than 0.3 * 22050 = 6615 samples of the first sentence are out before the second is
    // handed over. If whole sentences were held back, this would still be 0.
    EXPECT_GT(before_each[1], static_cast<size_t>(0.3 * kRate));
    // The held pause is delivered by the end as well: the sink's total agrees with the speaker's
    // own count.
    EXPECT_EQ(delivered, speaker.stats().samples);
}
