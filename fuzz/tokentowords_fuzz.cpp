// Drives the token readers on arbitrary bytes: the first byte picks say-as
// markup (or none), the rest is the text, cut into tokens by the reference
// host's tokenizer; every token goes through tokentowords_func and
// sentence_boundary_func. The readers must never crash and always finish.
#include <cstddef>
#include <cstdint>
#include <string>

#include "token_lines.h"

namespace {

const char *const kKinds[] = {nullptr,  "characters", "number", "cardinal", "ordinal",
                              "digits", "fraction",   "time",   "date",     "bogus"};
const char *const kFormats[] = {nullptr, "dmy", "mdy", "ymd", "y", "md", "x"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    token_line_options options;
    options.say_as = kKinds[data[0] % 10];
    options.format = kFormats[(data[0] / 10) % 7];
    // Zero bytes cannot occur inside a text; they end it.
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.substr(0, text.find('\0'));
    token_lines(text, options, plugin_token_readers());
    return 0;
}
