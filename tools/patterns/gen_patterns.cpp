// Writes the compiled pattern catalogue: gen_patterns <output .cpp file>.
#include <cstdio>
#include <fstream>
#include <string>

#include "pattern_sources.h"

// Renders the whole catalogue in memory before opening the output, so a rendering error leaves an
// existing file untouched.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_patterns <output file>\n");
        return 2;
    }
    std::string text;
    std::string error;
    if (!render_compiled_patterns(&text, &error)) {
        std::fprintf(stderr, "gen_patterns: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a write error that appears only then still reaches the test
    // below.
    out.close();
    if (!out) {
        std::fprintf(stderr, "gen_patterns: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
