// Conversion between UTF-8 and ISO-8859-15, the plug-in's text encoding.
#pragma once

#include <string>
#include <string_view>

// Converts UTF-8 text to ISO-8859-15. False (and *out unspecified) if the
// text is not valid UTF-8 or holds a character ISO-8859-15 lacks.
bool utf8_to_latin9(std::string_view utf8, std::string *out);

// Converts ISO-8859-15 text to UTF-8 (every byte has a character).
std::string latin9_to_utf8(std::string_view latin9);
