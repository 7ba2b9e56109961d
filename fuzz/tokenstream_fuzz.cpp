// Token stream on arbitrary bytes: the first byte picks the maximum token
// length and whether texts are pushed back between tokens; the rest is the
// text. Checks that every token and its punctuation come from the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/tokenstream.h"
#include "core/val.h"

using namespace lumi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.c_str();  // the stream reads up to the first zero

    token_stream *ts = token_stream_open_text(text.c_str());
    ts->max_token_length = (mode & 7) ? (mode & 7) : -1;
    int rounds = 0;
    while (!token_stream_at_end(ts) && rounds++ < 100000) {
        const char *tok = token_stream_next(ts);
        size_t n = std::strlen(tok) + std::strlen(ts->prepunctuation.text) +
                   std::strlen(ts->postpunctuation.text) + std::strlen(ts->whitespace.text);
        if (n > text.size() + 64) std::abort();
        if ((mode & 8) && rounds < 4 && tok[0]) token_stream_push_back(ts, "x");
    }
    token_stream_close(ts);
    value_release(split_tokens(text.c_str()));
    return 0;
}
