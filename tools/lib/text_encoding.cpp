#include "text_encoding.h"

#include <cctype>

#include "latin9.h"

namespace lumi_cli {

static std::string lower(std::string_view s) {
    std::string out(s);
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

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

// The length of the UTF-8 sequence that starts at text[i]: the lead byte's
// length when all its continuation bytes are there, else 1.
static size_t sequence_length(std::string_view text, size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80             ? 1
               : (c & 0xE0) == 0xC0 ? 2
               : (c & 0xF0) == 0xE0 ? 3
               : (c & 0xF8) == 0xF0 ? 4
                                    : 1;
    for (size_t k = 1; k < n; k++)
        if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 1;
    return n;
}

// The warning lists the first few dropped characters only, so a long text
// of stray bytes gives one short line.
static constexpr size_t kListed = 10;

std::string text_to_voice(std::string_view text, text_encoding enc, const char *program,
                          FILE *warnings, size_t *dropped_count) {
    if (dropped_count) *dropped_count = 0;
    if (enc == text_encoding::latin9) return std::string(text);
    std::string out, dropped;
    size_t count = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t n = sequence_length(text, i);
        std::string byte;
        if (utf8_to_latin9(text.substr(i, n), &byte)) {
            out += byte;
        } else if (count++ < kListed) {
            // Show what was dropped when it is a character; a stray byte in hex.
            if (n > 1)
                dropped += " \"" + std::string(text.substr(i, n)) + "\"";
            else {
                char hex[8];
                std::snprintf(hex, sizeof hex, " 0x%02X", static_cast<unsigned char>(text[i]));
                dropped += hex;
            }
        }
        i += n;
    }
    if (dropped_count) *dropped_count = count;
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
