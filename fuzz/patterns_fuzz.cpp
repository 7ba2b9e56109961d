// Fuzzes the pattern compiler and the executor together: the input is a
// pattern source, a zero byte and a text. Every pattern that compiles is run
// on the text, unanchored search included, and every catalogue pattern and
// a few contexts are run on the text too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "lang/patterns.h"
#include "pattern_compiler.h"

namespace {

const char *const kV[] = {"a", "e", "[a]", nullptr};
const char *const kC[] = {"t", "k", "", nullptr};
const char *const kStar[] = {"*", nullptr};
const char *const kPlus[] = {"+", nullptr};
const context_set kContexts[][4] = {
    {kV, nullptr, nullptr, nullptr},
    {kC, kStar, kV, nullptr},
    {kV, kC, kPlus, nullptr},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t split = input.find('\0');
    const std::string source = input.substr(0, split);
    std::string text = split == std::string::npos ? std::string() : input.substr(split + 1);
    text = text.substr(0, std::strlen(text.c_str()));
    if (text.size() > 200) return 0;

    // Backtracking over an arbitrary pattern can take time polynomial in the
    // text with the number of repetitions as the degree: short patterns
    // with few repetitions on short texts keep each run quick.
    size_t repetitions = 0;
    for (char ch : source) repetitions += ch == '*' || ch == '+' || ch == '?';
    compiled_pattern c;
    std::string error;
    if (source.size() <= 24 && repetitions <= 3 && text.size() <= 48 &&
        compile_pattern(source, &c, &error)) {
        const pattern_record record = {c.first_char, c.anchored, nullptr, 0, c.nodes.data()};
        match_record *m = pattern_exec(&record, text.c_str());
        if (m != nullptr) {
            if (m->start[0] < text.c_str() || m->end[0] > text.c_str() + text.size())
                __builtin_trap();
            match_record_free(m);
        }
    }
    for (int i = 0; i < pattern_catalogue_size; ++i)
        pattern_match(pattern_catalogue[i].pattern, text.c_str());
    for (const auto &context : kContexts) {
        for (size_t at = 0; at <= text.size(); at += 7) {
            context_match_left(context, text.c_str(), static_cast<int64_t>(at));
            context_match_right(context, text.c_str(), static_cast<int64_t>(at));
        }
    }
    return 0;
}
