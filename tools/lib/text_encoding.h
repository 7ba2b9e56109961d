// Text encodings of the lumi tool: text arrives and leaves in UTF-8 by
// default and is converted to and from the voice's ISO-8859-15; with
// "--encoding iso-8859-15" the bytes pass unchanged.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace lumi_cli {

enum class text_encoding { utf8, latin9 };

// "utf-8"/"utf8" or "iso-8859-15"/"latin9" (any case); false for others.
bool parse_text_encoding(std::string_view name, text_encoding *out);

// Converts text in `enc` to the voice's ISO-8859-15. From UTF-8, the
// characters of transliteration.h are replaced (typographic quotation
// marks, dashes, no-break and thin spaces ...), characters with no ISO-8859-15 form
// and bytes that are not UTF-8 are dropped. In both encodings control
// characters (NUL and the others apart from tab to carriage return) become
// blanks. Each kind of change prints one warning on `warnings` (when not
// null), beginning with `program` (e.g. "lumi words"): "input is not UTF-8
// ... use --encoding iso-8859-15", "dropped N characters with no
// ISO-8859-15 form", "read N control characters as white space". The number
// of characters and bytes dropped (not transliterated or blanked) goes to
// *dropped_count when it is not null.
std::string text_to_voice(std::string_view text, text_encoding enc, const char *program,
                          FILE *warnings = stderr, size_t *dropped_count = nullptr);

// Converts the voice's ISO-8859-15 bytes to `enc`.
std::string text_from_voice(std::string_view bytes, text_encoding enc);

}  // namespace lumi_cli
