/*
 * Checks the SSML parser: which pieces a document becomes, where a fault is reported, which break
 * times pass, and whether reading in parts matches reading whole. Fixed documents go through
 * parse_ssml, which fills a piece list and an error, while parse_break_time is also called
 * directly. The last test takes the result of one whole parse as its reference and drives
 * SsmlReader through feed, removal of the final pieces, and finish. There text_origins turns a
 * piece's spans into one position per byte, so that pieces compare by where their text came from.
 */
#include "host/ssml.h"

#include <gtest/gtest.h>

using lumi_host::parse_ssml;
using lumi_host::SsmlError;
using lumi_host::SsmlPiece;

TEST(Ssml, PiecesOfADocument) {
    std::vector<SsmlPiece> p;
    SsmlError e;
    ASSERT_TRUE(parse_ssml(
        "<speak><s>Klukkan er <say-as interpret-as=\"time\" format=\"hms\">14:05</say-as></s>"
        "<break time=\"300ms\"/><p>Orðið <phoneme alphabet=\"x-sampa\" "
        "ph=\"'ka:t\">kát</phoneme>.</p></speak>",
        p, e))
        << e.message;
    // Fatal on mismatch, because the checks below index up to p[7]. The closing s and p tags each
    // yield a piece of their own, and the phoneme splits its paragraph's text in two.
    ASSERT_EQ(p.size(), 8u);
    EXPECT_EQ(p[0].text, "Klukkan er ");
    EXPECT_EQ(p[1].text, "14:05");
    EXPECT_EQ(p[1].say_as, "time");
    EXPECT_EQ(p[1].format, "hms");
    EXPECT_EQ(p[2].kind, SsmlPiece::kSentenceEnd);
    EXPECT_EQ(p[3].kind, SsmlPiece::kBreak);
    EXPECT_DOUBLE_EQ(p[3].seconds, 0.3);
    EXPECT_EQ(p[4].text, "Orðið ");
    EXPECT_EQ(p[5].kind, SsmlPiece::kPhoneme);
    EXPECT_EQ(p[5].phonemes, "'ka:t");
    EXPECT_EQ(p[5].text, "kát");
    EXPECT_EQ(p[6].text, ".");
    EXPECT_EQ(p[7].kind, SsmlPiece::kParagraphEnd);
}

TEST(Ssml, ErrorsCarryLineAndColumn) {
    struct Case {
        const char *doc;
        // Both count from 1. A bad element is reported at its opening bracket, so right after the
        // seven characters of the speak tag that is column 8. A mismatched end tag is reported at
        // its name: two spaces, the s tag and "text" fill nine columns, bracket and slash take 10
        // and 11, and the name starts at 12.
        int line, column;
        const char *message_part;
    } cases[] = {
        {"<speak>\n  <s>text</speak>", 2, 12, "mismatched tag"},
        {"<speak><say-as>5</say-as></speak>", 1, 8, "interpret-as"},
        {"<speak>\n<phoneme alphabet=\"ipa\" ph=\"a\">a</phoneme></speak>", 2, 1, "alphabet"},
        {"<speak><break time=\"soon\"/></speak>", 1, 8, "break time"},
        {"<voice>hello</voice>", 1, 1, "<speak>"},
        {"", 1, 1, "no element"},
    };
    for (const Case &c : cases) {
        std::vector<SsmlPiece> p;
        SsmlError e;
        EXPECT_FALSE(parse_ssml(c.doc, p, e)) << c.doc;
        EXPECT_EQ(e.line, c.line) << c.doc;
        EXPECT_EQ(e.column, c.column) << c.doc;
        EXPECT_NE(e.message.find(c.message_part), std::string::npos) << c.doc << ": " << e.message;
        // A failed parse must leave no pieces, even when readable text precedes the fault, as in
        // the first case.
        EXPECT_TRUE(p.empty());
    }
}

// A time without a unit counts as seconds, and the limit of 10 s is itself accepted in either
// unit.
TEST(Ssml, BreakTimes) {
    EXPECT_DOUBLE_EQ(lumi_host::parse_break_time("500ms"), 0.5);
    EXPECT_DOUBLE_EQ(lumi_host::parse_break_time("1.5s"), 1.5);
    EXPECT_DOUBLE_EQ(lumi_host::parse_break_time("2"), 2.0);
    EXPECT_DOUBLE_EQ(lumi_host::parse_break_time("10s"), 10.0);
    EXPECT_DOUBLE_EQ(lumi_host::parse_break_time("10000ms"), 10.0);
    // Zero is a valid pause, so a refusal has to be strictly negative; returning negative zero for
    // "-0" would not pass the check below.
    EXPECT_DOUBLE_EQ(lumi_host::parse_break_time("0"), 0.0);
    EXPECT_DOUBLE_EQ(lumi_host::parse_break_time(".5s"), 0.5);
    EXPECT_DOUBLE_EQ(lumi_host::parse_break_time("1e3ms"), 1.0);
    // Not finite, negative, beyond 10 s, or not a plain number.
    for (const char *bad : {"-1s",     "3 min", "nan",     "NaN",     "inf",     "infinity", "-inf",
                            "1e300ms", "1e300", "100000s", "10.001s", "10001ms", "-0",       "+1s",
                            " 1s",     "0x10",  "",        "s",       "ms",      "1sms"})
        EXPECT_LT(lumi_host::parse_break_time(bad), 0) << bad;
}

TEST(Ssml, HostileBreakTimesAreErrorsWithLineAndColumn) {
    // Each once made the host abort, convert an infinite or huge float to a
    // size, or write gigabytes of silence.
    for (const char *time : {"nan", "inf", "1e300ms", "100000s"}) {
        const std::string doc = std::string("<speak>a\n  <break time=\"") + time + "\"/>b</speak>";
        std::vector<SsmlPiece> p;
        SsmlError e;
        EXPECT_FALSE(parse_ssml(doc, p, e)) << time;
        EXPECT_EQ(e.line, 2) << time;
        EXPECT_EQ(e.column, 3) << time;
        EXPECT_NE(e.message.find(std::string("bad break time \"") + time + "\""), std::string::npos)
            << e.message;
        EXPECT_NE(e.message.find("0 to 10 s"), std::string::npos) << e.message;
    }
}

namespace {

// The document character each byte of a piece's text was written at.
std::vector<size_t> text_origins(const SsmlPiece &p) {
    std::vector<size_t> at;
    for (size_t k = 0; k < p.text.size(); ++k) {
        // The last span starting at or before byte k wins, which relies on spans being in
        // ascending text_at order.
        const lumi_host::SsmlSpan *span = nullptr;
        for (const lumi_host::SsmlSpan &s : p.spans)
            if (s.text_at <= k) span = &s;
        size_t c = span ? span->doc_char : 0;
        // Counts characters, not bytes, from the span's start: UTF-8 continuation bytes have 10 as
        // their top bits and are skipped. With "kát" in a span at character 10, the t is byte 3
        // but gets 10 + 2 = 12.
        for (size_t b = span ? span->text_at : 0; b < k; ++b)
            if ((static_cast<unsigned char>(p.text[b]) & 0xC0) != 0x80) ++c;
        at.push_back(c);
    }
    return at;
}

}  // namespace

TEST(Ssml, AReaderFedInPartsGivesTheWholeDocumentsPiecesAndFaults) {
    // Pieces are taken as soon as the reader calls them final: none of them
    // may change after that.
    const char *docs[] = {
        "<speak><s>Klukkan er <say-as interpret-as=\"time\" format=\"hms\">14:05</say-as></s>"
        "<break time=\"300ms\"/><p>Orðið <phoneme alphabet=\"x-sampa\" ph=\"'ka:t\">kát "
        "<mark name=\"m\"/>já</phoneme>.</p> Langur texti &amp; meira. <sub alias=\"eitt\">1"
        "</sub>, <prosody rate=\"fast\">hratt <emphasis>mjög</emphasis></prosody> <audio "
        "src=\"a.wav\">inni <audio src=\"b.wav\"/></audio><audio src=\"c.wav\"/> endir</speak>",
        "<speak>\n  <s>text</speak>",
        "<speak>a\n  <break time=\"nan\"/>b</speak>",
        "",
    };
    for (const char *doc : docs) {
        std::vector<SsmlPiece> whole;
        SsmlError whole_error;
        std::vector<std::string> whole_warnings;
        const bool whole_ok = parse_ssml(doc, whole, whole_error, &whole_warnings);
        const std::string d = doc;
        // Parts of one byte cut through every tag, entity and multi-byte letter.
        for (size_t part : {1, 5}) {
            SCOPED_TRACE(d + " in parts of " + std::to_string(part));
            std::vector<std::string> warnings;
            lumi_host::SsmlReader reader(&warnings);
            std::vector<SsmlPiece> taken;
            bool ok = true;
            auto take = [&] {
                // The count is read once, so that exactly the pieces copied are the ones dropped.
                const size_t n = reader.final_pieces();
                taken.insert(taken.end(), reader.pieces().begin(), reader.pieces().begin() + n);
                reader.drop(n);
            };
            for (size_t at = 0; at < d.size() && ok; at += part) {
                ok = reader.feed(d.substr(at, part));
                take();
            }
            // Skipped once a feed has failed, which keeps that first error. The empty document is
            // never fed, so its fault has to come from here.
            ok = ok && reader.finish();
            EXPECT_EQ(ok, whole_ok);
            if (!ok) {
                EXPECT_EQ(reader.error().line, whole_error.line);
                EXPECT_EQ(reader.error().column, whole_error.column);
                EXPECT_EQ(reader.error().message, whole_error.message);
                // Pieces are not compared after a fault: the reader may already have handed some
                // out, while the whole parse leaves none.
                continue;
            }
            // Collects the pieces that became final only at the end of the document.
            take();
            EXPECT_EQ(warnings, whole_warnings);
            ASSERT_EQ(taken.size(), whole.size());
            for (size_t k = 0; k < whole.size(); ++k) {
                const SsmlPiece &a = taken[k], &b = whole[k];
                EXPECT_EQ(a.kind, b.kind) << k;
                EXPECT_EQ(a.text, b.text) << k;
                EXPECT_EQ(text_origins(a), text_origins(b)) << k;
                EXPECT_EQ(a.say_as, b.say_as) << k;
                EXPECT_EQ(a.format, b.format) << k;
                EXPECT_EQ(a.phonemes, b.phonemes) << k;
                EXPECT_EQ(a.seconds, b.seconds) << k;
                EXPECT_EQ(a.written, b.written) << k;
                EXPECT_EQ(a.name, b.name) << k;
                EXPECT_EQ(a.src, b.src) << k;
                EXPECT_EQ(a.has_fallback, b.has_fallback) << k;
                EXPECT_EQ(a.duration_scale, b.duration_scale) << k;
                EXPECT_EQ(a.f0_scale, b.f0_scale) << k;
                EXPECT_EQ(a.gain, b.gain) << k;
            }
        }
    }
}
