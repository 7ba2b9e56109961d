// The token stream: cuts text into tokens with their white space,
// prepunctuation and postpunctuation.
#pragma once

#include <cstdint>
#include <cstdio>

#include "lumi/core.h"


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

token_stream *token_stream_open_text(const char *text);
token_stream *token_stream_open_file(FILE *file);
void token_stream_close(token_stream *ts);
int token_stream_at_end(const token_stream *ts);
const char *token_stream_next(token_stream *ts);
void token_stream_push_back(token_stream *ts, const char *text);

val *split_tokens(const char *text);
