// The token stream: white space, prepunctuation, token and postpunctuation,
// read one character at a time from a pushback text, a file or a text.
#include "core/tokenstream.h"

#include <cstring>
#include <initializer_list>

#include "core/val.h"

namespace lumi {

const char kDefaultWhitespace[] = " \t\n\v\f\r\x85\xA0";

namespace {

constexpr char kDefaultSingleChar[] = "(){}[]";
constexpr char kDefaultPrepunctuation[] = "\"'`({[";
constexpr char kDefaultPostpunctuation[] = "\"'`.,:;!?(){}[]";
constexpr int32_t kInitialCapacity = 256;

// A byte belongs to a set when the set's text holds it; the set's
// terminating zero is not part of it.
bool in_set(const char *set, int c) {
    return c >= 0 && set && std::memchr(set, c, std::strlen(set)) != nullptr;
}

void buffer_init(token_buffer *b) {
    b->capacity = kInitialCapacity;
    b->text = static_cast<char *>(mem_alloc(kInitialCapacity + 1, 1));
}

// Makes room for n characters and the terminating zero.
void buffer_reserve(token_buffer *b, int64_t n) {
    if (n <= b->capacity) return;
    int64_t c = b->capacity + b->capacity / 5 + 1;
    if (c < n) c = n;
    if (c > INT32_MAX - 1) LUMI_FATAL("token buffer over 2 GiB");
    b->text = static_cast<char *>(mem_realloc(b->text, c + 1, 1));
    b->capacity = static_cast<int32_t>(c);
}

void buffer_set(token_buffer *b, const char *s, int64_t n) {
    buffer_reserve(b, n);
    std::memmove(b->text, s, static_cast<size_t>(n));
    b->text[n] = '\0';
}

int read_char(token_stream *ts) {
    int c;
    if (ts->pushback) {
        c = static_cast<unsigned char>(ts->pushback[ts->pushback_pos++]);
        if (ts->pushback_pos >= ts->pushback_length) {
            mem_free(ts->pushback);
            ts->pushback = nullptr;
            ts->pushback_length = 0;
            ts->pushback_pos = 0;
        }
    } else if (ts->file) {
        c = std::fgetc(ts->file);
        if (c == EOF) c = -1;
    } else if (ts->text && ts->position >= 0) {
        // Pushed-back characters are read before the text again, so the
        // position is the text index of the next unread byte here.
        c = static_cast<unsigned char>(ts->text[ts->position]);
        if (c == 0) c = -1;
    } else {
        c = -1;
    }
    if (c != -1) {
        ts->position++;
        if (c == '\n') ts->line++;
    }
    return c;
}

void advance(token_stream *ts) { ts->current = read_char(ts); }

bool is_single_char(const token_stream *ts, int c) { return in_set(ts->singlechar_set, c); }

// Reads a run into b starting with the current character: members of set
// (or non-members), stopping at a single-character symbol, at the end, or
// when the maximum length has been taken.
void read_run(token_stream *ts, token_buffer *b, const char *set, bool members) {
    int64_t n = 0;
    while (ts->current != -1 && !is_single_char(ts, ts->current) &&
           in_set(set, ts->current) == members &&
           (ts->max_token_length <= 0 || n < ts->max_token_length)) {
        buffer_reserve(b, n + 1);
        b->text[n++] = static_cast<char>(ts->current);
        advance(ts);
    }
    b->text[n] = '\0';
}

token_stream *open_stream(FILE *file, const char *text) {
    token_stream *ts = static_cast<token_stream *>(mem_alloc(1, sizeof(token_stream)));
    ts->file = file;
    ts->text = file ? nullptr : string_copy(text ? text : "");
    for (token_buffer *b :
         {&ts->whitespace, &ts->prepunctuation, &ts->token, &ts->postpunctuation, &ts->work})
        buffer_init(b);
    ts->max_token_length = -1;
    ts->whitespace_set = kDefaultWhitespace;
    ts->singlechar_set = kDefaultSingleChar;
    ts->prepunctuation_set = kDefaultPrepunctuation;
    ts->postpunctuation_set = kDefaultPostpunctuation;
    advance(ts);
    return ts;
}

}  // namespace

token_stream *token_stream_open_text(const char *text) { return open_stream(nullptr, text); }

token_stream *token_stream_open_file(FILE *file) { return open_stream(file, nullptr); }

void token_stream_close(token_stream *ts) {
    if (!ts) return;
    if (ts->file && ts->file != stdin) std::fclose(ts->file);
    mem_free(ts->text);
    mem_free(ts->pushback);
    for (token_buffer *b :
         {&ts->whitespace, &ts->prepunctuation, &ts->token, &ts->postpunctuation, &ts->work})
        mem_free(b->text);
    mem_free(ts);
}

int token_stream_at_end(const token_stream *ts) { return ts->current == -1; }

void token_stream_push_back(token_stream *ts, const char *text) {
    int64_t n = text ? static_cast<int64_t>(std::strlen(text)) : 0;
    if (n == 0) return;
    int64_t old_rest = ts->pushback ? ts->pushback_length - ts->pushback_pos : 0;
    bool had_current = ts->current != -1;
    int64_t len = (n - 1) + (had_current ? 1 : 0) + old_rest;
    char *pb = nullptr;
    if (len > 0) {
        pb = static_cast<char *>(mem_alloc(len + 1, 1));
        std::memcpy(pb, text + 1, static_cast<size_t>(n - 1));
        int64_t k = n - 1;
        if (had_current) pb[k++] = static_cast<char>(ts->current);
        if (old_rest) std::memcpy(pb + k, ts->pushback + ts->pushback_pos, old_rest);
    }
    mem_free(ts->pushback);
    ts->pushback = pb;
    ts->pushback_length = len;
    ts->pushback_pos = 0;
    ts->current = static_cast<unsigned char>(text[0]);
    ts->position -= static_cast<int32_t>(had_current ? n : n - 1);
}

const char *token_stream_next(token_stream *ts) {
    read_run(ts, &ts->whitespace, ts->whitespace_set, true);
    ts->token_start = ts->position - 1;
    read_run(ts, &ts->prepunctuation, ts->prepunctuation_set, true);

    if (is_single_char(ts, ts->current)) {
        char c = static_cast<char>(ts->current);
        buffer_set(&ts->token, &c, 1);
        advance(ts);
    } else {
        read_run(ts, &ts->token, ts->whitespace_set, false);
    }

    // Punctuation alone is a token: its first characters become the token,
    // the rest is read again.
    if (ts->token.text[0] == '\0' && ts->prepunctuation.text[0] != '\0') {
        int64_t len = static_cast<int64_t>(std::strlen(ts->prepunctuation.text));
        int64_t take = len;
        if (ts->max_token_length > 0 && ts->max_token_length < take) take = ts->max_token_length;
        buffer_set(&ts->token, ts->prepunctuation.text, take);
        token_stream_push_back(ts, ts->prepunctuation.text + take);
        ts->prepunctuation.text[0] = '\0';
    }

    // Postpunctuation: the token's trailing punctuation (its first character
    // always stays), and what follows up to white space when that is all
    // punctuation too.
    read_run(ts, &ts->work, ts->whitespace_set, false);
    const char *work = ts->work.text;
    bool work_is_punctuation = true;
    for (const char *w = work; *w; w++)
        if (!in_set(ts->postpunctuation_set, static_cast<unsigned char>(*w))) {
            work_is_punctuation = false;
            break;
        }
    if (!work_is_punctuation) {
        token_stream_push_back(ts, work);
        ts->postpunctuation.text[0] = '\0';
        return ts->token.text;
    }
    char *tok = ts->token.text;
    int64_t len = static_cast<int64_t>(std::strlen(tok));
    int64_t k = 0;
    for (int64_t i = len - 1; i >= 1; i--)
        if (!in_set(ts->postpunctuation_set, static_cast<unsigned char>(tok[i]))) {
            k = i;
            break;
        }
    int64_t post_len = len > 0 ? len - (k + 1) : 0;
    int64_t work_len = static_cast<int64_t>(std::strlen(work));
    buffer_reserve(&ts->postpunctuation, post_len + work_len);
    if (post_len) std::memcpy(ts->postpunctuation.text, tok + k + 1, post_len);
    std::memcpy(ts->postpunctuation.text + post_len, work, static_cast<size_t>(work_len));
    ts->postpunctuation.text[post_len + work_len] = '\0';
    if (len > 0) tok[k + 1] = '\0';
    return ts->token.text;
}

val *split_tokens(const char *text) {
    token_stream *ts = token_stream_open_text(text);
    ts->singlechar_set = "";
    ts->prepunctuation_set = "";
    ts->postpunctuation_set = "";
    val *tokens = nullptr;
    while (!token_stream_at_end(ts)) {
        const char *tok = token_stream_next(ts);
        if (!tok[0]) break;
        tokens = list_cons(make_string_value(tok), tokens);
    }
    token_stream_close(ts);
    return list_reverse(tokens);
}

}  // namespace lumi
