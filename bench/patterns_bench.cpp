// Pattern catalogue speed: matches per second on realistic token texts, and
// the time one match takes on long texts (the worst inputs for the
// backtracking executor among the catalogue's patterns).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lang/patterns.h"
#include "pattern_compiler.h"

using namespace lumi;

namespace {

// Token texts of the kind the front end sees (ISO-8859-15).
const char *const kTokens[] = {
    "Reykjav\xEDk",
    "17.6.1944",
    "1.234.567",
    "13:45",
    "5pm",
    "t.d.",
    "millj\xF3nir",
    "100kr",
    "$5",
    "BSRB",
    "\xE1ri\xF0",
    "2024",
    "-1,5e3",
    "3'25\"",
    "j\xFAn\xED",
    "17-j\xFAn-1464",
    "XIV",
    "\xDE\xF3r\xF0ur",
    "og",
    "1944-06-17",
    "mlja",
    "\xFE\xFAsund",
    "0045",
    "abc-12345",
    "U.S.A",
    "\xA4"
    "1.000",
    "12,5%",
    "dmy",
    "s\xEDmi",
    "hlj\xF3\xF0",
};
// Adjacent literals join, so "\xA4" and "1.000" are one token and the count is 30. They are
// written apart because a hex escape would take the digit 1 as part of itself.
constexpr int kTokenCount = sizeof(kTokens) / sizeof(kTokens[0]);

// One item is one pattern tried on one token, whether or not it matches; the sum of the results is
// kept so that the calls can't be dropped.
void BM_CatalogueOnTokens(benchmark::State &state) {
    int matched = 0;
    for (auto _ : state) {
        for (int p = 0; p < pattern_catalogue_size; ++p) {
            for (const char *token : kTokens) {
                matched += pattern_match(pattern_catalogue[p].pattern, token);
            }
        }
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * pattern_catalogue_size * kTokenCount);
}
BENCHMARK(BM_CatalogueOnTokens);

void BM_PatternOnTokens(benchmark::State &state) {
    // The benchmark argument is used as an index without a check, so the registered range has to
    // stay below pattern_catalogue_size.
    const named_pattern &p = pattern_catalogue[state.range(0)];
    state.SetLabel(p.name);
    int matched = 0;
    for (auto _ : state) {
        for (const char *token : kTokens) matched += pattern_match(p.pattern, token);
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(state.iterations() * kTokenCount);
}
// DenseRange includes both ends, so this registers 23 runs, patterns 0 to 22. Patterns added past
// that need a higher upper end to be timed here.
BENCHMARK(BM_PatternOnTokens)->DenseRange(0, 22);

// Long texts of 100,000 bytes.
struct long_case {
    const char *label;
    // Address of the catalogue's pattern pointer, followed only when the match is run.
    const pattern_record *const *pattern;
    std::string text;
};

std::vector<long_case> long_cases() {
    const std::string consonants(100000, 'k');
    std::string letters;
    // Cycles through ten consonants, so i = 12 gives the third of them, \xF0, and no vowel ever
    // occurs.
    for (int i = 0; i < 100000; ++i) letters.push_back("kr\xF0\xFEstlmnp"[i % 10]);
    std::string dotted;
    for (int i = 0; i < 50000; ++i) dotted += "a.";
    // Grows by four bytes from one, so it stops at 100,001 bytes, always after a whole group. The
    // "0" added in the cases below makes the last group four digits long, so the text is regular
    // until its very end.
    std::string groups = "1";
    while (groups.size() < 100000) groups += ".000";
    std::string dots(100000, '.');
    // The position in this list is the benchmark argument; a case added or removed must be matched
    // in the DenseRange of BM_LongText.
    return {
        {"vowel_pattern, consonants only", &vowel_pattern, consonants},
        {"vowel_pattern, vowel at the end", &vowel_pattern, consonants + "a"},
        {"letter_word_pattern, letters then a digit", &letter_word_pattern, letters + "1"},
        {"dmy_date_pattern, letters", &dmy_date_pattern, letters},
        {"mdy_date_pattern, letters", &mdy_date_pattern, letters},
        {"ymd_date_pattern, letters", &ymd_date_pattern, letters},
        {"dmy_date_pattern, date then letters", &dmy_date_pattern, "17.j\xFAn.1944" + letters},
        {"abbreviation_pattern, a.a.a... then ab", &abbreviation_pattern, dotted + "ab"},
        {"integer_pattern, groups then a digit", &integer_pattern, groups + "0"},
        {"number_pattern, groups then a digit", &number_pattern, groups + "0"},
        {"amount_currency_pattern, dots", &amount_currency_pattern, dots},
        {"date_digits_pattern, digits", &date_digits_pattern, std::string(100000, '1')},
    };
}

void BM_LongText(benchmark::State &state) {
    // Built on the first call and shared by all later runs, so the texts are not made again for
    // each case.
    static const std::vector<long_case> cases = long_cases();
    const long_case &c = cases[static_cast<size_t>(state.range(0))];
    state.SetLabel(c.label);
    for (auto _ : state) benchmark::DoNotOptimize(pattern_match(*c.pattern, c.text.c_str()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(c.text.size()));
}
BENCHMARK(BM_LongText)->DenseRange(0, 11)->Unit(benchmark::kMicrosecond);

// Shapes that plain backtracking follows down every way of splitting the
// text (a text of a's with no b): the time per byte stays flat as the text
// grows.
void BM_BacktrackingShape(benchmark::State &state) {
    static const char *const sources[] = {"^(a|.)*b", "^(a+a+)+b$", "(a|a)*b"};
    const char *source = sources[state.range(0)];
    compiled_pattern c;
    std::string error;
    if (!compile_pattern(source, &c, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The record borrows the node array of c, so c must stay alive and unchanged while the record
    // is in use.
    const pattern_record record = {c.first_char, c.anchored, nullptr, 0, c.nodes.data()};
    const std::string text(static_cast<size_t>(state.range(1)), 'a');
    state.SetLabel(source);
    for (auto _ : state) benchmark::DoNotOptimize(pattern_match(&record, text.c_str()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
// The first argument picks the source and the second the text length, nine runs in all. Compare
// bytes per second between lengths of one source.
BENCHMARK(BM_BacktrackingShape)
    ->ArgsProduct({{0, 1, 2}, {1000, 10000, 100000}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
