// The token stream: cuts text into tokens with their white space,
// prepunctuation and postpunctuation.
#pragma once

#include <cstdint>
#include <cstdio>

#include "lumi/core.h"

namespace lumi {


struct token_buffer {
    char *text;
    int32_t capacity;  // in characters; the allocation is capacity + 1
};

struct token_stream {
    FILE *file;
    int32_t position;
    int32_t line;
    char *text;
    char *pushback;
    int64_t pushback_length;
    int64_t pushback_pos;
    int32_t current;      // unsigned byte, or -1 at the end
    int32_t token_start;
    token_buffer whitespace;
    token_buffer prepunctuation;
    token_buffer token;
    token_buffer postpunctuation;
    token_buffer work;
    int32_t max_token_length;  // -1: no limit
    const char *whitespace_set;
    const char *singlechar_set;
    const char *prepunctuation_set;
    const char *postpunctuation_set;
};

extern const char kDefaultWhitespace[];  // includes 0x85 and 0xA0

// A stream over a copy of the text (null reads as empty), or over an open
// file, which token_stream_close closes (standard input excepted). Freed
// with token_stream_close; null does nothing.
token_stream *token_stream_open_text(const char *text);
token_stream *token_stream_open_file(FILE *file);
void token_stream_close(token_stream *ts);
int token_stream_at_end(const token_stream *ts);
// The next token; its white space and punctuation are in the stream's
// buffers. The text belongs to the stream and is overwritten by the next call.
const char *token_stream_next(token_stream *ts);
// Text read again before the rest of the input (copied).
void token_stream_push_back(token_stream *ts, const char *text);

// The tokens of a text as a new list of string values, released by the caller.
val *split_tokens(const char *text);

}  // namespace lumi
