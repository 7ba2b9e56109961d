// lumi-lexicon-compiler: compiles the pronunciation dictionary into the
// main lexicon's entry area and tables (lang/data/is_lex_data.cpp).
//
//   lumi-lexicon-compiler DICTIONARY MAPPING OUTPUT.cpp
#include <cstdio>
#include <exception>

#include "lexicon_compile.h"
#include "pron_dict.h"

// Runs load, compile and write in one pass, each step feeding the next. Errors thrown as
// std::exception end in the one handler and exit code 1; a wrong argument count gives 2.
int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DICTIONARY MAPPING OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    try {
        using namespace lumi_pron;
        const auto entries = load_pron_dictionary(argv[1], load_phone_mapping(argv[2]));
        const CompiledLexicon lex = compile_lexicon(entries);
        // Comes last, so an exception while loading or compiling leaves an existing output file as
        // it was.
        write_file(argv[3], lexicon_source(lex, "is_lex"));
        std::fprintf(stderr, "%d entries, %zu bytes (%.2f bytes per entry), %zu phones\n",
                     lex.entry_count, lex.area.size(),
                     static_cast<double>(lex.area.size()) / lex.entry_count,
                     lex.phone_names.size() - 1);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "lumi-lexicon-compiler: %s\n", e.what());
        return 1;
    }
    return 0;
}
