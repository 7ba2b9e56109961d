// SSML elements as the parser reads them: the pieces, the values of
// <prosody> and <emphasis>, the elements read through with warnings, and the
// <say-as> kinds the host rewrites for the voice.
#include <gtest/gtest.h>

#include <cmath>

#include "host/ssml.h"
#include "host/ssml_speech.h"

using lumi_host::parse_ssml;
using lumi_host::SsmlError;
using lumi_host::SsmlPiece;

namespace {

// Parses a document that has to be accepted. A refusal is recorded as a test failure but does not
// stop the caller, which still gets whatever pieces were read, so tests check the size with
// ASSERT_EQ before they index. Warnings are dropped unless the caller passes a list.
std::vector<SsmlPiece> parse(const std::string &doc, std::vector<std::string> *warnings = nullptr) {
    std::vector<SsmlPiece> p;
    SsmlError e;
    EXPECT_TRUE(parse_ssml(doc, p, e, warnings)) << doc << ": " << e.message;
    return p;
}

// The frequency factor for a shift in semitones, twelve to the octave: 12 gives 2, 4 gives about
// 1.26, and a negative shift gives a factor below 1.
double semitones(double st) { return std::pow(2.0, st / 12.0); }

}  // namespace

TEST(SsmlElements, SubMarkAndAudioPieces) {
    auto p = parse(
        "<speak>Á <sub alias=\"Ríkisútvarpið\">RÚV</sub>.<mark name=\"m1\"/>"
        "<audio src=\"a.wav\">píp</audio><audio src=\"b.wav\"/></speak>");
    // In order: text, alias, full stop, mark, audio, its fallback text, audio end, audio, audio
    // end. The empty <audio/> gets an end piece too, so starts and ends pair up whether or not
    // there is a fallback.
    ASSERT_EQ(p.size(), 9u);
    EXPECT_EQ(p[0].text, "Á ");
    EXPECT_EQ(p[1].text, "Ríkisútvarpið");
    EXPECT_EQ(p[1].written, "RÚV");
    ASSERT_EQ(p[1].spans.size(), 1u);
    // 7 for <speak>, 2 for "Á " and 27 for the <sub> tag make 36. Counted in bytes it would be 40,
    // as Á, í, ú and ð take two each.
    EXPECT_EQ(p[1].spans[0].doc_char, 36u);  // where "RÚV" begins, in characters
    EXPECT_EQ(p[2].text, ".");               // not merged into the alias
    EXPECT_EQ(p[3].kind, SsmlPiece::kMark);
    EXPECT_EQ(p[3].name, "m1");
    EXPECT_EQ(p[4].kind, SsmlPiece::kAudio);
    EXPECT_EQ(p[4].src, "a.wav");
    // Set by content between the tags; the self-closing element at p[7] has none.
    EXPECT_TRUE(p[4].has_fallback);
    EXPECT_EQ(p[5].text, "píp");
    EXPECT_EQ(p[6].kind, SsmlPiece::kAudioEnd);
    EXPECT_EQ(p[7].kind, SsmlPiece::kAudio);
    EXPECT_FALSE(p[7].has_fallback);
    EXPECT_EQ(p[8].kind, SsmlPiece::kAudioEnd);
}

TEST(SsmlElements, TextKeepsItsCharacterPositions) {
    // Positions count characters (ð and á are two bytes each), across tags.
    auto p = parse("<speak>Góð <emphasis>orð</emphasis> hér</speak>");
    ASSERT_EQ(p.size(), 3u);
    // <speak> takes 7 characters. "Góð " and <emphasis> add 4 and 10 to reach 21, then "orð" and
    // </emphasis> add 3 and 11 to reach 35, where the last piece begins with its space.
    EXPECT_EQ(p[0].spans[0].doc_char, 7u);
    EXPECT_EQ(p[1].spans[0].doc_char, 21u);
    EXPECT_EQ(p[2].spans[0].doc_char, 35u);
}

TEST(SsmlElements, ProsodyAndEmphasisScaleTheirText) {
    struct Case {
        const char *doc;
        // The duration factor is the reciprocal of the rate: "slow" is 0.8, so 1 / 0.8 = 1.25
        // times as long. A signed percentage is a change ("-20%" gives 0.8), an unsigned one the
        // rate itself ("150%" gives 1.5). Gain is a factor on amplitude, so -6 dB is 10^(-6/20),
        // about 0.5. Bounds apply to the nested product: 2.0 * 1.2 would be 2.4 and is held at
        // 2.0.
        double duration, f0, gain;
    } cases[] = {
        {"<prosody rate=\"slow\">a</prosody>", 1 / 0.8, 1, 1},
        {"<prosody rate=\"x-fast\">a</prosody>", 1 / 1.6, 1, 1},
        {"<prosody rate=\"150%\">a</prosody>", 1 / 1.5, 1, 1},
        {"<prosody rate=\"-20%\">a</prosody>", 1 / 0.8, 1, 1},
        {"<prosody rate=\"500%\">a</prosody>", 0.5, 1, 1},  // clamped to twice as fast
        {"<prosody pitch=\"high\">a</prosody>", 1, semitones(2), 1},
        {"<prosody pitch=\"-3st\">a</prosody>", 1, semitones(-3), 1},
        {"<prosody pitch=\"+50%\">a</prosody>", 1, semitones(4), 1},  // clamped to 4 semitones
        {"<prosody volume=\"-6dB\">a</prosody>", 1, 1, std::pow(10.0, -6.0 / 20)},
        {"<prosody volume=\"silent\">a</prosody>", 1, 1, 0},
        {"<prosody volume=\"50\">a</prosody>", 1, 1, 0.5},
        {"<emphasis>a</emphasis>", 1.1, semitones(1), 1},
        {"<emphasis level=\"strong\">a</emphasis>", 1.2, semitones(2), 1},
        {"<emphasis level=\"reduced\">a</emphasis>", 0.9, semitones(-1), 1},
        // Nested elements multiply.
        {"<prosody rate=\"slow\"><emphasis level=\"strong\">a</emphasis></prosody>", 1.25 * 1.2,
         semitones(2), 1},
        // ... within the same bounds.
        {"<prosody rate=\"50%\"><emphasis level=\"strong\">a</emphasis></prosody>", 2.0,
         semitones(2), 1},
        {"<prosody pitch=\"x-high\"><emphasis>a</emphasis></prosody>", 1.1, semitones(4), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.doc);
        auto p = parse(std::string("<speak>") + c.doc + "</speak>");
        // A single piece also for the nested cases: inner and outer element end up as one set of
        // factors on the text.
        ASSERT_EQ(p.size(), 1u);
        EXPECT_NEAR(p[0].duration_scale, c.duration, 1e-9);
        EXPECT_NEAR(p[0].f0_scale, c.f0, 1e-9);
        EXPECT_NEAR(p[0].gain, c.gain, 1e-9);
    }
    // Text after the element is back to normal, and does not merge with it.
    auto p = parse("<speak><prosody rate=\"slow\">a</prosody> b</speak>");
    ASSERT_EQ(p.size(), 2u);
    // Compared exactly, with no tolerance: the normal scale is 1.0 itself.
    EXPECT_EQ(p[1].duration_scale, 1.0);
}

TEST(SsmlElements, ElementsReadThroughWarnOncePerName) {
    std::vector<std::string> w;
    auto p = parse(
        "<speak><lang xml:lang=\"en\">one</lang> <lang xml:lang=\"de\">zwei</lang> "
        "<voice name=\"x\">þrír</voice> <foo>fjórir</foo> <prosody rate=\"9\">x</prosody></speak>",
        &w);
    // Joins the text of all pieces, so it shows that the content of skipped elements, the unknown
    // <foo> included, stays in place with the spaces around it.
    std::string spoken;
    for (const SsmlPiece &piece : p) spoken += piece.text;
    EXPECT_EQ(spoken, "one zwei þrír fjórir x");
    // Five elements give four warnings, in the order they are met: the second <lang> adds none
    // although its language differs. The last is about the value of a known element, whose rate of
    // 9 is beyond the bounds.
    ASSERT_EQ(w.size(), 4u);
    EXPECT_NE(w[0].find("<lang>"), std::string::npos);
    EXPECT_NE(w[1].find("<voice>"), std::string::npos);
    EXPECT_NE(w[2].find("<foo>"), std::string::npos);
    EXPECT_NE(w[3].find("clamped"), std::string::npos);
}

TEST(SsmlElements, DescriptionsAreNotSpoken) {
    auto p = parse(
        "<speak><meta name=\"a\" content=\"b\"/><metadata>um skjalið</metadata>"
        "<audio src=\"x.wav\"><desc>bjalla</desc>píp</audio></speak>");
    // Pieces of every kind are joined here, so a description that slipped into any piece's text
    // would show. Inside <audio> only <desc> is left out; the fallback beside it stays.
    std::string spoken;
    for (const SsmlPiece &piece : p) spoken += piece.text;
    EXPECT_EQ(spoken, "píp");
}

TEST(SsmlElements, BreakStrengths) {
    struct Case {
        const char *attrs;
        // A bare <break/> counts as medium, 0.4 s. When both attributes are given the time wins:
        // 250 ms stands against the 1.0 s of x-strong.
        double seconds;
    } cases[] = {{"", 0.4},
                 {"strength=\"x-weak\"", 0.1},
                 {"strength=\"weak\"", 0.2},
                 {"strength=\"medium\"", 0.4},
                 {"strength=\"strong\"", 0.7},
                 {"strength=\"x-strong\"", 1.0},
                 {"time=\"250ms\" strength=\"x-strong\"", 0.25}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attrs);
        auto p = parse(std::string("<speak>a<break ") + c.attrs + "/>b</speak>");
        ASSERT_EQ(p.size(), 3u);
        EXPECT_EQ(p[1].kind, SsmlPiece::kBreak);
        EXPECT_DOUBLE_EQ(p[1].seconds, c.seconds);
    }
    // strength="none": no break at all, the text runs on.
    auto p = parse("<speak>a<break strength=\"none\"/>b</speak>");
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].text, "ab");
}

TEST(SsmlElements, FaultsOfTheNewElements) {
    struct Case {
        const char *doc;
        // A part of the message that names the attribute at fault, so the rest of the wording is
        // free to change. "2st" fails for want of a sign, where "-3st" is accepted above; "+3" has
        // a sign but no dB.
        const char *message_part;
    } cases[] = {
        {"<speak><sub>RÚV</sub></speak>", "alias"},
        {"<speak><mark/></speak>", "name"},
        {"<speak><audio/></speak>", "src"},
        {"<speak><prosody rate=\"quick\">a</prosody></speak>", "prosody rate"},
        {"<speak><prosody pitch=\"2st\">a</prosody></speak>", "prosody pitch"},
        {"<speak><prosody volume=\"+3\">a</prosody></speak>", "prosody volume"},
        {"<speak><emphasis level=\"huge\">a</emphasis></speak>", "emphasis level"},
    };
    for (const Case &c : cases) {
        std::vector<SsmlPiece> p;
        SsmlError e;
        EXPECT_FALSE(parse_ssml(c.doc, p, e)) << c.doc;
        EXPECT_EQ(e.line, 1) << c.doc;
        // <speak> fills columns 1 to 7, so column 8 is where the faulty element's tag opens,
        // counted from 1. The fault is placed there even when a single attribute value is wrong.
        EXPECT_EQ(e.column, 8) << c.doc;
        EXPECT_NE(e.message.find(c.message_part), std::string::npos) << c.doc << ": " << e.message;
    }
}

TEST(SsmlElements, SayAsKindsTheHostRewrites) {
    using lumi_host::SayAsToken;
    struct Case {
        std::vector<SayAsToken> in;
        // Names are in the voice's Latin-9, where \xFA is ú and \xA4 is the euro sign. The literal
        // "\xA4" "5" is split because a hex escape takes every hex digit that follows and would
        // read \xA45. When one token becomes several, the punctuation goes to the last; when an
        // amount and its currency join, the result keeps the amount's punctuation or the
        // currency's, whichever token had it.
        std::vector<SayAsToken> out;
    } cases[] = {
        {{{"+354", "", "telephone", "", 0}, {"555-1234", ".", "telephone", "", 1}},
         {{"pl\xFAs", "", "", "", 0},
          {"354", "", "digits", "", 0},
          {"555", "", "digits", "", 1},
          {"1234", ".", "digits", "", 1}}},
        {{{"(0)", "", "telephone", "", 0}}, {{"0", "", "digits", "", 0}}},
        {{{"--", ",", "telephone", "", 0}}, {{"--", ",", "", "", 0}}},
        {{{"abc", "", "spell-out", "", 0}}, {{"abc", "", "characters", "", 0}}},
        {{{"14:05", "", "time", "hms", 0}}, {{"14:05", "", "", "hms", 0}}},
        {{{"3'25\"", "", "time", "", 0}}, {{"3'25\"", "", "time", "", 0}}},
        {{{"EUR", "", "currency", "", 0}, {"5", ".", "currency", "", 1}},
         {{"\xA4"
           "5",
           ".", "", "", 0}}},
        {{{"20", "", "currency", "", 0}, {"USD", "", "currency", "", 1}}, {{"20$", "", "", "", 0}}},
        {{{"$5", "", "currency", "", 0}}, {{"$5", "", "", "", 0}}},
        {{{"15.3.99", "", "date", "dmy", 0}}, {{"15.3.99", "", "date", "dmy", 0}}},
        {{{"5", "", "cardinal", "", 0}}, {{"5", "", "cardinal", "", 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in[0].name + " " + c.in[0].interpret_as);
        std::vector<SayAsToken> got = lumi_host::rewrite_say_as(c.in);
        // Must stop the test on a mismatch, since the loop indexes c.out by the size of got.
        ASSERT_EQ(got.size(), c.out.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].name, c.out[k].name);
            EXPECT_EQ(got[k].punc, c.out[k].punc);
            EXPECT_EQ(got[k].interpret_as, c.out[k].interpret_as);
            EXPECT_EQ(got[k].format, c.out[k].format);
            // The index of the input token a result comes from: both groups of "555-1234" keep 1,
            // and "EUR" joined with "5" keeps 0, the first of the two.
            EXPECT_EQ(got[k].origin, c.out[k].origin);
        }
    }
}
