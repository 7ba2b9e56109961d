/*
 * Recognises encoding names and converts text between UTF-8 and the ISO-8859-15 bytes of the
 * voice. Incoming UTF-8 is decoded one sequence at a time, and each code point is offered to the
 * control check, the transliterations and the ISO-8859-15 conversion in that order; the first that
 * takes it decides the output. What none of them takes is counted and left out. Warnings are
 * printed after the whole text has been converted, so each kind appears at most once.
 */
#include "text_encoding.h"

#include <cctype>
#include <cstdint>

#include "latin9.h"
#include "transliteration.h"

namespace lumi_cli {

static std::string lower(std::string_view s) {
    std::string out(s);
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// On an unknown name *out keeps its old value, so a caller's default survives.
bool parse_text_encoding(std::string_view name, text_encoding *out) {
    const std::string n = lower(name);
    if (n == "utf-8" || n == "utf8") {
        *out = text_encoding::utf8;
        return true;
    }
    if (n == "iso-8859-15" || n == "iso8859-15" || n == "latin9" || n == "latin-9") {
        *out = text_encoding::latin9;
        return true;
    }
    return false;
}

// The UTF-8 sequence at text[i]: its code point and length. False for a
// byte that does not start a whole, shortest-form sequence (its length is 1).
static bool decode_utf8(std::string_view text, size_t i, uint32_t *cp, size_t *length) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    *length = 1;
    // The lead byte alone gives the length. Continuation bytes (0x80 to 0xBF) and 0xF8 upwards get
    // 0, as they cannot start a sequence.
    size_t n = c < 0x80             ? 1
               : (c & 0xE0) == 0xC0 ? 2
               : (c & 0xF0) == 0xE0 ? 3
               : (c & 0xF8) == 0xF0 ? 4
                                    : 0;
    if (n == 0) return false;
    uint32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; k++) {
        if (i + k >= text.size()) return false;
        const unsigned char cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80) return false;
        v = (v << 6) | (cc & 0x3F);
    }
    // Indexed by sequence length: the smallest code point that needs that many bytes. C0 AF
    // decodes to 0x2F with length 2, which is below 0x80, so it is refused as overlong. Surrogates
    // and values above 0x10FFFF are refused too.
    static constexpr uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kShortest[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
    *cp = v;
    *length = n;
    return true;
}

// Control characters other than the white-space ones (tab to carriage
// return): C0, DEL and C1. The voice reads them as white space.
static bool is_control(uint32_t cp) {
    return (cp < 0x20 && (cp < 0x09 || cp > 0x0D)) || (cp >= 0x7F && cp <= 0x9F);
}

// The warnings list the first few characters only, so a long text of stray
// bytes gives one short line.
static constexpr size_t kListed = 10;

static void list_byte(std::string &list, unsigned char b) {
    char hex[8];
    std::snprintf(hex, sizeof hex, " 0x%02X", b);
    list += hex;
}

static void warn_controls(FILE *warnings, const char *program, size_t controls) {
    if (controls && warnings)
        std::fprintf(warnings, "%s: warning: read %zu control character%s as white space\n",
                     program, controls, controls == 1 ? "" : "s");
}

std::string text_to_voice(std::string_view text, text_encoding enc, const char *program,
                          FILE *warnings, size_t *dropped_count) {
    if (dropped_count) *dropped_count = 0;
    std::string out;
    out.reserve(text.size());
    size_t controls = 0;
    if (enc == text_encoding::latin9) {
        for (char ch : text) {
            const bool control = is_control(static_cast<unsigned char>(ch));
            controls += control;
            // One byte out for each byte in, so positions in the text do not shift.
            out += control ? ' ' : ch;
        }
        warn_controls(warnings, program, controls);
        return out;
    }
    std::string dropped, invalid;
    size_t count = 0, bad = 0;
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        size_t n = 1;
        std::string byte;
        if (!decode_utf8(text, i, &cp, &n)) {
            // The increment runs for every bad byte, while only the first kListed are listed. With
            // 12 bad bytes the warning says 12, shows 10 and ends in " ...".
            if (bad++ < kListed) list_byte(invalid, static_cast<unsigned char>(text[i]));
        } else if (is_control(cp)) {
            ++controls;
            out += ' ';
        } else if (const char *t = transliteration(cp)) {
            // Comes before the ISO-8859-15 conversion, so a transliteration wins even for a
            // character that has a form there. It may add several bytes or none.
            out += t;
        } else if (utf8_to_latin9(text.substr(i, n), &byte)) {
            out += byte;
        } else if (count++ < kListed) {
            dropped += " \"" + std::string(text.substr(i, n)) + "\"";
        }
        // After a failed decode n is 1, so the loop moves on and picks up again at the next byte.
        // In E2 82 41 the first two bytes are dropped singly and 41 is decoded by itself.
        i += n;
    }
    // Adds characters without a form to single invalid bytes, so a broken three-byte sequence can
    // count more than once.
    if (dropped_count) *dropped_count = count + bad;
    warn_controls(warnings, program, controls);
    if (bad && warnings)
        std::fprintf(warnings,
                     "%s: warning: input is not UTF-8 (dropped %zu byte%s:%s); for ISO-8859-15 "
                     "text use --encoding iso-8859-15\n",
                     program, bad, bad == 1 ? "" : "s",
                     (invalid + (bad > kListed ? " ..." : "")).c_str());
    if (count && warnings)
        std::fprintf(warnings, "%s: warning: dropped %zu character%s with no ISO-8859-15 form:%s\n",
                     program, count, count == 1 ? "" : "s",
                     (dropped + (count > kListed ? " ..." : "")).c_str());
    return out;
}

std::string text_from_voice(std::string_view bytes, text_encoding enc) {
    if (enc == text_encoding::latin9) return std::string(bytes);
    return latin9_to_utf8(bytes);
}

}  // namespace lumi_cli
