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

// Converts text in `enc` to the voice's ISO-8859-15. From UTF-8, characters
// with no ISO-8859-15 form and bytes that are not UTF-8 are dropped; each
// conversion that drops something prints one warning on `warnings` (when
// not null), beginning with `program` (e.g. "lumi words"). The number of
// characters dropped goes to *dropped_count when it is not null.
std::string text_to_voice(std::string_view text, text_encoding enc, const char *program,
                          FILE *warnings = stderr, size_t *dropped_count = nullptr);

// Converts the voice's ISO-8859-15 bytes to `enc`.
std::string text_from_voice(std::string_view bytes, text_encoding enc);

}  // namespace lumi_cli
