/*
 * Turns an SSML document, fed in parts of any size, into a flat list of pieces in document order.
 * SsmlReader hands bytes to expat, which calls on_start, on_end and on_text; these share one
 * Parser, whose stacks hold what the open elements ask for, and append to the piece vector. Text
 * joins the last piece when nothing about it differs, so the tail of the list may still change,
 * and final_pieces() tells how much of it is settled. Bytes go in through feed(), then finish()
 * ends the document; after a fault, both return false. parse_ssml runs that sequence over a whole
 * string.
 */
#include "host/ssml.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace lumi_host {

namespace {

// Strengths of <break> without a time, in seconds (docs/host.md).
double strength_seconds(const std::string &s) {
    if (s == "none") return 0.0;
    if (s == "x-weak") return 0.1;
    if (s == "weak") return 0.2;
    if (s == "medium") return 0.4;
    if (s == "strong") return 0.7;
    if (s == "x-strong") return 1.0;
    // Negative marks an unknown word, which on_start turns into a fault; zero can't serve, as
    // "none" uses it.
    return -1.0;
}

// What the enclosing <prosody> and <emphasis> elements ask for.
struct Scales {
    double duration = 1.0, f0 = 1.0, gain = 1.0;
};

// State shared by the expat handlers, which get it as their user data. Positions in `out` are kept
// as indices, not pointers, because the vector grows and SsmlReader::drop removes from its front.
struct Parser {
    XML_Parser xml;
    // The document's bytes from byte `tail_start` on (the bytes before have
    // been counted for positions and are not needed again).
    std::string tail;
    size_t tail_start = 0;
    std::vector<SsmlPiece> *out;
    std::vector<std::string> *warnings = nullptr;
    std::vector<std::string> warned;  // element names warned about
    std::vector<std::string> stack;
    // Each entry already holds the product of its ancestors, so the back alone describes the
    // current text. The root's entry is never popped, which keeps back() valid.
    std::vector<Scales> scales{Scales{}};  // one per open element, and the root's
    std::vector<std::pair<std::string, std::string>> say_as;  // interpret-as, format
    std::vector<size_t> audio;  // indices of the open <audio> pieces
    int phoneme_depth = 0;  // inside <phoneme>: its text is replaced
    int sub_depth = 0;      // inside <sub>: its text is replaced by the alias
    int silent_depth = 0;   // inside <desc>, <meta>, <metadata>, <lexicon>: not spoken
    // Set to the list's size when <sub> or <audio> closes, so that text after the end tag starts a
    // piece of its own.
    size_t sealed = 0;      // pieces before this index take no more text
    bool seen_root = false;
    std::string fault;
    int fault_line = 0, fault_column = 0;
    size_t counted_bytes = 0, counted_chars = 0;

    // Inside a handler expat reports the position of the event's first byte:
    // the start of the offending tag.
    void fail(const std::string &message) {
        // The first fault wins: expat may still deliver a handler call after the stop, and that
        // must not replace the message or position. Expat counts columns from 0, hence the + 1.
        if (fault.empty()) {
            fault = message;
            fault_line = static_cast<int>(XML_GetCurrentLineNumber(xml));
            fault_column = static_cast<int>(XML_GetCurrentColumnNumber(xml)) + 1;
        }
        XML_StopParser(xml, XML_FALSE);
    }
    void warn(const std::string &element, const std::string &message) {
        if (!warnings) return;
        // `element` is only a key for telling repeats apart; read_prosody passes keys such as
        // "prosody contour", so each ignored attribute gets its own warning.
        for (const std::string &w : warned)
            if (w == element) return;
        warned.push_back(element);
        warnings->push_back(message);
    }
    void warn_value(const std::string &message) {
        if (warnings) warnings->push_back(message);
    }
    // The character position in the document of the current event's first
    // byte (events come in document order, so counting goes on from the last).
    size_t char_position() {
        const XML_Index at = XML_GetCurrentByteIndex(xml);
        // A negative index means expat has no position to give; the count then stays where it is.
        const size_t byte = at < 0 ? counted_bytes : static_cast<size_t>(at);
        // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). For "é", bytes C3 A9,
        // C3 counts and A9 does not, so two bytes advance the count by one character.
        for (; counted_bytes < byte && counted_bytes - tail_start < tail.size(); ++counted_bytes)
            if ((static_cast<unsigned char>(tail[counted_bytes - tail_start]) & 0xC0) != 0x80)
                ++counted_chars;
        return counted_chars;
    }
    // Forgets the bytes already counted.
    void trim_tail() {
        // Bytes not yet counted must stay, since a token cut off by the end of one feed is
        // reported during a later one, at a position inside them.
        const size_t n = std::min(counted_bytes - tail_start, tail.size());
        tail.erase(0, n);
        tail_start += n;
    }
    SsmlPiece text_piece() const {
        SsmlPiece piece;
        // Only the innermost <say-as> applies; an outer one takes effect again once the inner is
        // popped.
        if (!say_as.empty()) {
            piece.say_as = say_as.back().first;
            piece.format = say_as.back().second;
        }
        piece.duration_scale = scales.back().duration;
        piece.f0_scale = scales.back().f0;
        piece.gain = scales.back().gain;
        return piece;
    }
};

const char *attr(const XML_Char **atts, const char *name) {
    // Expat passes names and values alternately, ending with a null, so names sit at the even
    // indices.
    for (int i = 0; atts[i]; i += 2)
        if (std::strcmp(atts[i], name) == 0) return atts[i + 1];
    return nullptr;
}

// Nested elements multiply; the product stays inside the same bounds.
void clamp_scales(Scales &sc) {
    // Durations are the inverse of rates, so the bounds swap: rates 0.5 to 2 give durations 0.5 to
    // 2. Two nested rates of 2 would give 0.5 * 0.5 = 0.25, which is raised to 0.5.
    sc.duration = std::clamp(sc.duration, 1.0 / kMaxRate, 1.0 / kMinRate);
    // 4 semitones are 2^(4/12), about 1.26, so f0 stays between about 0.79 and 1.26.
    const double max_f0 = std::pow(2.0, kMaxPitchSemitones / 12.0);
    sc.f0 = std::clamp(sc.f0, 1.0 / max_f0, max_f0);
    // Gain has only an upper bound, 10^(12/20) or about 3.98; quieter values pass unchanged.
    sc.gain = std::min(sc.gain, std::pow(10.0, kMaxGainDb / 20.0));
}

// <prosody rate pitch volume> on the scales of its element.
bool read_prosody(Parser *p, const XML_Char **atts, Scales &sc) {
    struct Attribute {
        const char *name;
        bool (*read)(const std::string &, double &, bool &);
        double Scales::*target;
        bool invert;  // a faster rate is shorter durations
    };
    // The member pointer lets one loop serve all three attributes. They are read in this order, so
    // the first bad one here is the one reported.
    static const Attribute kAttributes[] = {{"rate", prosody_rate, &Scales::duration, true},
                                            {"pitch", prosody_pitch, &Scales::f0, false},
                                            {"volume", prosody_volume, &Scales::gain, false}};
    for (const Attribute &a : kAttributes) {
        const char *value = attr(atts, a.name);
        if (!value) continue;
        double v = 1.0;
        bool clamped = false;
        if (!a.read(value, v, clamped)) {
            p->fail(std::string("bad prosody ") + a.name + " \"" + value + "\"");
            return false;
        }
        if (clamped)
            p->warn_value(std::string("prosody ") + a.name + " \"" + value +
                          "\" is beyond what the voice can do and was clamped");
        // Multiplies into the value inherited from the parent. A rate of 1.6 scales durations by 1
        // / 1.6 = 0.625.
        sc.*a.target *= a.invert ? 1.0 / v : v;
    }
    for (const char *other : {"duration", "contour", "range"})
        if (attr(atts, other))
            p->warn(std::string("prosody ") + other,
                    std::string("<prosody ") + other + "> is not supported and was ignored");
    clamp_scales(sc);
    return true;
}

// Elements whose content describes rather than is spoken.
bool is_silent(const std::string &n) {
    return n == "desc" || n == "meta" || n == "metadata" || n == "lexicon";
}

void on_start(void *data, const XML_Char *name, const XML_Char **atts) {
    auto *p = static_cast<Parser *>(data);
    std::string n = name;
    if (p->stack.empty()) {
        if (n != "speak") return p->fail("the document must start with <speak>, not <" + n + ">");
        p->seen_root = true;
    } else if (n == "speak") {
        return p->fail("<speak> inside <speak>");
    }
    // Both stacks are pushed before the element is looked at, because on_end pops both whatever
    // the name. The copied scales are the parent's product, which <prosody> and <emphasis> then
    // change in place.
    p->stack.push_back(n);
    p->scales.push_back(p->scales.back());
    if (n == "speak") return;
    if (n == "say-as") {
        const char *kind = attr(atts, "interpret-as");
        if (!kind) return p->fail("<say-as> needs an interpret-as attribute");
        const char *fmt = attr(atts, "format");
        p->say_as.emplace_back(kind, fmt ? fmt : "");
    } else if (n == "phoneme") {
        const char *alphabet = attr(atts, "alphabet");
        const char *ph = attr(atts, "ph");
        if (!ph) return p->fail("<phoneme> needs a ph attribute");
        // A missing alphabet is taken as x-sampa; only a different one that is spelled out is
        // refused.
        if (alphabet && std::strcmp(alphabet, "x-sampa") != 0)
            return p->fail(std::string("unsupported phoneme alphabet \"") + alphabet +
                           "\" (only x-sampa)");
        SsmlPiece piece = p->text_piece();
        piece.kind = SsmlPiece::kPhoneme;
        // An enclosing <say-as> has no bearing on given phonemes, but the scales from text_piece()
        // stay.
        piece.say_as.clear();
        piece.format.clear();
        piece.phonemes = ph;
        // Points at the tag for now; on_text moves it to the first text inside, so an element
        // without text still has an origin.
        piece.spans.push_back({0, p->char_position()});
        p->out->push_back(piece);
        ++p->phoneme_depth;
    } else if (n == "sub") {
        const char *alias = attr(atts, "alias");
        if (!alias) return p->fail("<sub> needs an alias attribute");
        SsmlPiece piece = p->text_piece();
        // The alias takes the place of the text and keeps the enclosing say-as and scales; on_text
        // collects the element's content in `written`.
        piece.text = alias;
        piece.spans.push_back({0, p->char_position()});
        p->out->push_back(piece);
        ++p->sub_depth;
    } else if (n == "break") {
        SsmlPiece piece;
        piece.kind = SsmlPiece::kBreak;
        const char *time = attr(atts, "time");
        const char *strength = attr(atts, "strength");
        // A bare <break/> lasts as long as "medium", 0.4 s. When both attributes are present, time
        // wins and strength is not even checked.
        double s = strength_seconds("medium");
        if (time) {
            s = parse_break_time(time);
            if (s < 0)
                return p->fail(std::string("bad break time \"") + time +
                               "\" (a time from 0 to 10 s, such as 500ms or 1.5s)");
        } else if (strength) {
            s = strength_seconds(strength);
            if (s < 0) return p->fail(std::string("bad break strength \"") + strength + "\"");
            // No break at all: not even the sentence ends here.
            if (std::strcmp(strength, "none") == 0) return;
        }
        piece.seconds = s;
        p->out->push_back(piece);
    } else if (n == "mark") {
        const char *mark = attr(atts, "name");
        if (!mark) return p->fail("<mark> needs a name attribute");
        SsmlPiece piece;
        piece.kind = SsmlPiece::kMark;
        piece.name = mark;
        p->out->push_back(piece);
    } else if (n == "audio") {
        const char *src = attr(atts, "src");
        if (!src) return p->fail("<audio> needs a src attribute");
        SsmlPiece piece;
        piece.kind = SsmlPiece::kAudio;
        piece.src = src;
        // The index is taken before the push, so it is that of the audio piece itself. on_end
        // needs it to fill in has_fallback, and final_pieces() to hold the piece back.
        p->audio.push_back(p->out->size());
        p->out->push_back(piece);
    } else if (n == "prosody") {
        // The result can be ignored: on a bad value read_prosody has already called fail().
        read_prosody(p, atts, p->scales.back());
    } else if (n == "emphasis") {
        const char *level = attr(atts, "level");
        double d = 1.0, f = 1.0;
        if (!emphasis_scales(level ? level : "moderate", d, f))
            return p->fail(std::string("bad emphasis level \"") + level + "\"");
        p->scales.back().duration *= d;
        p->scales.back().f0 *= f;
        clamp_scales(p->scales.back());
    } else if (n == "s" || n == "p" || n == "sentence" || n == "paragraph") {
        // Boundaries are emitted at the end tags.
    } else if (is_silent(n)) {
        ++p->silent_depth;
        if (n == "lexicon") p->warn(n, "<lexicon> is not supported and was ignored");
    } else if (n == "lang" || n == "voice") {
        p->warn(n, "<" + n + "> is not supported: its content is spoken with this voice");
    } else {
        p->warn(n, "unknown element <" + n + ">: its content is spoken");
    }
}

void on_end(void *data, const XML_Char *name) {
    auto *p = static_cast<Parser *>(data);
    std::string n = name;
    // The guards here matter after a fault: expat may still report the end of an empty element
    // whose start handler stopped the parser, and that handler may have returned before pushing
    // anything.
    if (!p->stack.empty()) p->stack.pop_back();
    if (p->scales.size() > 1) p->scales.pop_back();
    if (n == "say-as" && !p->say_as.empty()) p->say_as.pop_back();
    if (is_silent(n) && p->silent_depth > 0) --p->silent_depth;
    if (n == "phoneme" && p->phoneme_depth > 0) --p->phoneme_depth;
    if (n == "sub" && p->sub_depth > 0) {
        --p->sub_depth;
        // Needed for an empty <sub alias="x"/>: its `written` stays empty, so on_text would
        // otherwise take the alias for plain text and append to it.
        p->sealed = p->out->size();
    }
    if (n == "audio" && !p->audio.empty()) {
        SsmlPiece &a = (*p->out)[p->audio.back()];
        // Must be worked out before kAudioEnd is pushed, or that piece would count as content.
        // With the audio at index 2 and nothing inside, the size is 3, which is not above 3, so
        // the flag is false.
        a.has_fallback = p->out->size() > p->audio.back() + 1;
        p->audio.pop_back();
        SsmlPiece end;
        end.kind = SsmlPiece::kAudioEnd;
        p->out->push_back(end);
        p->sealed = p->out->size();
    }
    if (n == "s" || n == "sentence") {
        SsmlPiece piece;
        piece.kind = SsmlPiece::kSentenceEnd;
        p->out->push_back(piece);
    }
    if (n == "p" || n == "paragraph") {
        SsmlPiece piece;
        piece.kind = SsmlPiece::kParagraphEnd;
        p->out->push_back(piece);
    }
}

// The last piece of `kind`, or null.
SsmlPiece *last_of(std::vector<SsmlPiece> &pieces, SsmlPiece::Kind kind) {
    // The pointer goes into the vector, so it holds only until the next push or erase.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        if (it->kind == kind) return &*it;
    return nullptr;
}

// Expat may split one run of text over several calls, at entities, line ends or the edge of a
// feed, so each call either lengthens the last piece or starts a new one.
void on_text(void *data, const XML_Char *s, int len) {
    auto *p = static_cast<Parser *>(data);
    if (p->stack.empty()) return;
    std::string text(s, static_cast<size_t>(len));
    // Taken before the early returns so that unspoken text is counted too, which lets trim_tail()
    // release its bytes.
    const size_t at = p->char_position();
    if (p->silent_depth > 0) return;
    if (p->phoneme_depth > 0 || p->sub_depth > 0) {
        // The phonemes or the alias are spoken instead; the text is what was
        // written.
        if (p->phoneme_depth > 0) {
            if (SsmlPiece *ph = last_of(*p->out, SsmlPiece::kPhoneme)) {
                // An empty `text` means this is the first chunk, the only one that sets the
                // origin.
                if (ph->text.empty() && !ph->spans.empty()) ph->spans[0].doc_char = at;
                ph->text += text;
            }
        } else if (!p->out->empty()) {
            SsmlPiece &sub = p->out->back();
            if (sub.written.empty() && !sub.spans.empty()) sub.spans[0].doc_char = at;
            sub.written += text;
        }
        return;
    }
    SsmlPiece piece = p->text_piece();
    // Text is joined only if the last piece is unsealed plain text with the same say-as and
    // scales; an inner element that changes none of them, such as <lang>, leaves no seam.
    if (p->out->size() > p->sealed) {
        SsmlPiece &last = p->out->back();
        if (last.kind == SsmlPiece::kText && last.written.empty() && last.say_as == piece.say_as &&
            last.format == piece.format && last.duration_scale == piece.duration_scale &&
            last.f0_scale == piece.f0_scale && last.gain == piece.gain) {
            // A new span for each chunk keeps positions right where source and text differ in
            // length. "<speak>a &amp; b" gives the text "a & b" with spans {0, 7}, {2, 9} and {3,
            // 14}: the entity takes five characters in the document but one byte here.
            last.spans.push_back({last.text.size(), at});
            last.text += text;
            return;
        }
    }
    piece.text = text;
    piece.spans.push_back({0, at});
    p->out->push_back(piece);
}

}  // namespace

double parse_break_time(const std::string &value) {
    // A plain decimal number: no sign, blank, "nan", "inf" or hexadecimal
    // form that strtod would also take.
    if (value.empty() || !(std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '.') ||
        value.find_first_of("xX") != std::string::npos)
        return -1.0;
    const char *s = value.c_str();
    char *end = nullptr;
    double v = std::strtod(s, &end);
    // end == s catches input with no digits, such as a lone "."; isfinite catches overflow, such
    // as "1e999".
    if (end == s || !std::isfinite(v) || v < 0) return -1.0;
    // What strtod left over must be exactly the unit: "500ms" gives 500 and "ms", so 0.5 s, while
    // "1 s" leaves " s" and is refused.
    const std::string unit = end;
    if (unit == "ms")
        v /= 1000.0;
    else if (!(unit == "s" || unit.empty()))
        return -1.0;
    // The limit applies after conversion to seconds: "10000ms" is 10 and passes, "10.5s" gives -1.
    return v <= kMaxBreakSeconds ? v : -1.0;
}

// Expat holds the address of `p`, and `p` that of `pieces`, so an Impl must stay where it was
// built; SsmlReader keeps it behind a unique_ptr.
struct SsmlReader::Impl {
    Parser p;
    std::vector<SsmlPiece> pieces;
    SsmlError error;
    bool failed = false, finished = false;

    explicit Impl(std::vector<std::string> *warnings) {
        p.out = &pieces;
        p.warnings = warnings;
        // Naming the encoding overrides the one in the document's XML declaration; char_position()
        // relies on the bytes being UTF-8.
        p.xml = XML_ParserCreate("UTF-8");
        XML_SetUserData(p.xml, &p);
        XML_SetElementHandler(p.xml, on_start, on_end);
        XML_SetCharacterDataHandler(p.xml, on_text);
    }
    ~Impl() { XML_ParserFree(p.xml); }

    bool parse(std::string_view bytes, bool last) {
        if (failed) return false;
        // Must come before XML_Parse, whose handlers count characters in `tail`.
        p.tail.append(bytes);
        const bool ok = XML_Parse(p.xml, bytes.data(), static_cast<int>(bytes.size()),
                                  last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
        p.trim_tail();
        if (ok && p.fault.empty() && (!last || p.seen_root)) return true;
        failed = true;
        error.line = static_cast<int>(XML_GetCurrentLineNumber(p.xml));
        error.column = static_cast<int>(XML_GetCurrentColumnNumber(p.xml)) + 1;
        // A fault from a handler comes before expat's own error, which would only say that parsing
        // was aborted, and uses the position saved when it was raised.
        if (!p.fault.empty()) {
            error.message = p.fault;
            error.line = p.fault_line;
            error.column = p.fault_column;
        } else if (!ok)
            error.message = XML_ErrorString(XML_GetErrorCode(p.xml));
        else
            error.message = "no <speak> element";
        return false;
    }
};

SsmlReader::SsmlReader(std::vector<std::string> *warnings)
    : impl_(std::make_unique<Impl>(warnings)) {}
// Defined here because unique_ptr needs the complete Impl to destroy it.
SsmlReader::~SsmlReader() = default;

bool SsmlReader::feed(std::string_view bytes) {
    // A document longer than expat takes in one call goes in parts.
    constexpr size_t kPart = 1 << 30;
    // XML_Parse takes its length as an int, and 2^30 fits in one. Empty input skips the loop and
    // just reports whether reading has failed.
    for (size_t at = 0; at < bytes.size(); at += kPart)
        if (!impl_->parse(bytes.substr(at, kPart), false)) return false;
    return !impl_->failed;
}

bool SsmlReader::finish() {
    // A second call repeats the first one's result, as expat accepts no input after the final
    // part.
    if (impl_->finished) return !impl_->failed;
    impl_->finished = true;
    return impl_->parse(std::string_view(), true);
}

const std::vector<SsmlPiece> &SsmlReader::pieces() const { return impl_->pieces; }

size_t SsmlReader::final_pieces() const {
    const Impl &m = *impl_;
    const size_t size = m.pieces.size();
    // A fault ends the document where it stands.
    if (m.finished || m.failed) return size;
    // The last piece may still take text; an open <audio> learns at its end
    // whether it has content; inside <phoneme> the last phoneme piece takes
    // the text.
    size_t n = size == 0 ? 0 : size - 1;
    // The outermost open <audio> comes first in the list, so it sets the limit. With text, audio,
    // text and the audio still open at index 1, size - 1 is 2 but only 1 piece is final.
    if (!m.p.audio.empty()) n = std::min(n, m.p.audio.front());
    if (m.p.phoneme_depth > 0)
        for (size_t k = size; k-- > 0;)
            if (m.pieces[k].kind == SsmlPiece::kPhoneme) {
                // The phoneme piece need not be the last, since an element such as <mark> inside
                // <phoneme> adds pieces after it.
                n = std::min(n, k);
                break;
            }
    return n;
}

bool SsmlReader::open_text() const {
    const Impl &m = *impl_;
    // Requires the last piece to be the only unsettled one; inside an open <audio> that piece is
    // held back too, so the answer is false.
    if (m.finished || m.failed || m.pieces.empty() || final_pieces() != m.pieces.size() - 1)
        return false;
    const SsmlPiece &last = m.pieces.back();
    return last.kind == SsmlPiece::kText && last.written.empty() && last.say_as.empty() &&
           m.p.sub_depth == 0 &&
           m.p.phoneme_depth == 0 && m.pieces.size() > m.p.sealed;
}

void SsmlReader::drop(size_t n) {
    Impl &m = *impl_;
    // Capping at the final pieces keeps those the handlers may still change. While reading goes
    // on, it also keeps n at or below every open audio index, so the subtraction below can't wrap.
    n = std::min(n, final_pieces());
    if (n == 0) return;
    m.pieces.erase(m.pieces.begin(), m.pieces.begin() + static_cast<std::ptrdiff_t>(n));
    // `sealed` counts from the front of the list, so it shifts with it: 3 becomes 1 after dropping
    // 2, and it stops at 0 when more pieces go than were sealed.
    m.p.sealed = m.p.sealed > n ? m.p.sealed - n : 0;
    for (size_t &a : m.p.audio) a -= n;
}

const SsmlError &SsmlReader::error() const { return impl_->error; }

bool parse_ssml(const std::string &document, std::vector<SsmlPiece> &pieces, SsmlError &error,
                std::vector<std::string> *warnings) {
    // Cleared first, so a failed parse leaves the caller's list empty, though the reader itself
    // keeps the pieces before the fault.
    pieces.clear();
    SsmlReader reader(warnings);
    if (!reader.feed(document) || !reader.finish()) {
        error = reader.error();
        return false;
    }
    pieces = reader.pieces();
    return true;
}

}  // namespace lumi_host
