#include "host/ssml.h"

#include <expat.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace lumi_host {

namespace {

// Strengths of <break> without a time, in seconds.
double strength_seconds(const std::string &s) {
    if (s == "none") return 0.0;
    if (s == "x-weak") return 0.1;
    if (s == "weak") return 0.2;
    if (s == "medium") return 0.4;
    if (s == "strong") return 0.7;
    if (s == "x-strong") return 1.0;
    return -1.0;
}

struct Parser {
    XML_Parser xml;
    std::vector<SsmlPiece> *out;
    std::vector<std::string> stack;
    std::vector<std::pair<std::string, std::string>> say_as;  // interpret-as, format
    int phoneme_depth = 0;  // inside <phoneme>: its text is replaced
    bool seen_root = false;
    std::string fault;
    int fault_line = 0, fault_column = 0;

    // Inside a handler expat reports the position of the event's first byte:
    // the start of the offending tag.
    void fail(const std::string &message) {
        if (fault.empty()) {
            fault = message;
            fault_line = static_cast<int>(XML_GetCurrentLineNumber(xml));
            fault_column = static_cast<int>(XML_GetCurrentColumnNumber(xml)) + 1;
        }
        XML_StopParser(xml, XML_FALSE);
    }
};

const char *attr(const XML_Char **atts, const char *name) {
    for (int i = 0; atts[i]; i += 2)
        if (std::strcmp(atts[i], name) == 0) return atts[i + 1];
    return nullptr;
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
    p->stack.push_back(n);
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
        if (alphabet && std::strcmp(alphabet, "x-sampa") != 0)
            return p->fail(std::string("unsupported phoneme alphabet \"") + alphabet +
                           "\" (only x-sampa)");
        SsmlPiece piece;
        piece.kind = SsmlPiece::kPhoneme;
        piece.phonemes = ph;
        p->out->push_back(piece);
        ++p->phoneme_depth;
    } else if (n == "break") {
        SsmlPiece piece;
        piece.kind = SsmlPiece::kBreak;
        const char *time = attr(atts, "time");
        const char *strength = attr(atts, "strength");
        double s = 0.4;
        if (time) {
            s = parse_break_time(time);
            if (s < 0)
                return p->fail(std::string("bad break time \"") + time +
                               "\" (a time from 0 to 10 s, such as 500ms or 1.5s)");
        } else if (strength) {
            s = strength_seconds(strength);
            if (s < 0) return p->fail(std::string("bad break strength \"") + strength + "\"");
        }
        piece.seconds = s;
        p->out->push_back(piece);
    } else if (n == "s" || n == "p" || n == "sentence" || n == "paragraph") {
        // Boundaries are emitted at the end tags.
    } else if (n == "prosody" || n == "emphasis" || n == "voice" || n == "sub" || n == "mark" ||
               n == "audio" || n == "lang") {
        // Accepted and read through: their text is spoken as is.
    } else {
        return p->fail("unknown element <" + n + ">");
    }
}

void on_end(void *data, const XML_Char *name) {
    auto *p = static_cast<Parser *>(data);
    std::string n = name;
    if (!p->stack.empty()) p->stack.pop_back();
    if (n == "say-as" && !p->say_as.empty()) p->say_as.pop_back();
    if (n == "phoneme" && p->phoneme_depth > 0) --p->phoneme_depth;
    if (n == "s" || n == "sentence")
        p->out->push_back({SsmlPiece::kSentenceEnd, "", "", "", "", 0.0});
    if (n == "p" || n == "paragraph")
        p->out->push_back({SsmlPiece::kParagraphEnd, "", "", "", "", 0.0});
}

void on_text(void *data, const XML_Char *s, int len) {
    auto *p = static_cast<Parser *>(data);
    if (p->stack.empty()) return;
    std::string text(s, static_cast<size_t>(len));
    if (p->phoneme_depth > 0) {
        // The phonemes are spoken instead; keep the text for reference.
        for (auto it = p->out->rbegin(); it != p->out->rend(); ++it)
            if (it->kind == SsmlPiece::kPhoneme) {
                it->text += text;
                break;
            }
        return;
    }
    std::string say_as = p->say_as.empty() ? "" : p->say_as.back().first;
    std::string format = p->say_as.empty() ? "" : p->say_as.back().second;
    if (!p->out->empty()) {
        SsmlPiece &last = p->out->back();
        if (last.kind == SsmlPiece::kText && last.say_as == say_as && last.format == format) {
            last.text += text;
            return;
        }
    }
    SsmlPiece piece;
    piece.text = text;
    piece.say_as = say_as;
    piece.format = format;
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
    if (end == s || !std::isfinite(v) || v < 0) return -1.0;
    const std::string unit = end;
    if (unit == "ms")
        v /= 1000.0;
    else if (!(unit == "s" || unit.empty()))
        return -1.0;
    return v <= kMaxBreakSeconds ? v : -1.0;
}

bool parse_ssml(const std::string &document, std::vector<SsmlPiece> &pieces, SsmlError &error) {
    pieces.clear();
    Parser p;
    p.out = &pieces;
    p.xml = XML_ParserCreate("UTF-8");
    XML_SetUserData(p.xml, &p);
    XML_SetElementHandler(p.xml, on_start, on_end);
    XML_SetCharacterDataHandler(p.xml, on_text);
    bool ok = XML_Parse(p.xml, document.data(), static_cast<int>(document.size()), XML_TRUE) ==
              XML_STATUS_OK;
    if (!ok || !p.fault.empty() || !p.seen_root) {
        error.line = static_cast<int>(XML_GetCurrentLineNumber(p.xml));
        error.column = static_cast<int>(XML_GetCurrentColumnNumber(p.xml)) + 1;
        if (!p.fault.empty()) {
            error.message = p.fault;
            error.line = p.fault_line;
            error.column = p.fault_column;
        } else if (!ok)
            error.message = XML_ErrorString(XML_GetErrorCode(p.xml));
        else
            error.message = "no <speak> element";
        XML_ParserFree(p.xml);
        pieces.clear();
        return false;
    }
    XML_ParserFree(p.xml);
    return true;
}

}  // namespace lumi_host
