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

using namespace lumi;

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

    // The executor's time is bounded by the pattern's nodes times the text's
    // length whatever the pattern's shape, so any source the compiler takes
    // runs on any text up to the cap above. Every result must also be the one
    // found when states are remembered from the first step.
    compiled_pattern c;
    std::string error;
    if (source.size() <= 64 && compile_pattern(source, &c, &error)) {
        const pattern_record record = {c.first_char, c.anchored, nullptr, 0, c.nodes.data()};
        match_record *m = pattern_exec(&record, text.c_str());
        match_record *r = pattern_exec_remembering(&record, text.c_str(), true);
        if ((m == nullptr) != (r == nullptr)) __builtin_trap();
        if (m != nullptr) {
            if (m->start[0] < text.c_str() || m->end[0] > text.c_str() + text.size())
                __builtin_trap();
            for (int g = 0; g < kMatchGroups; ++g)
                if (m->start[g] != r->start[g] || m->end[g] != r->end[g]) __builtin_trap();
        }
        match_record_free(m);
        match_record_free(r);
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
