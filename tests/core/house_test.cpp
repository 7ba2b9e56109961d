// The house's include rule: a room includes its own headers, the public
// headers and the rooms below it, never a room above. lang/ and unitsel/ are
// one floor and meet at the few headers named here. And its namespace rule:
// every plug-in source declares its internals inside namespace lumi; only
// what include/ declares (the C interface) is defined at global scope.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Room {
    std::string name;
    std::set<std::string> rooms;    // rooms whose every header it may include
    std::set<std::string> headers;  // single headers of other rooms it may include
};

const std::vector<Room> kRooms = {
    {"core", {"core", "lumi"}, {}},
    {"audio", {"audio", "core", "lumi"}, {}},
    {"voxdb", {"voxdb", "audio", "core", "lumi"}, {}},
    {"unitsel", {"unitsel", "voxdb", "audio", "core", "lumi"}, {"lang/patterns.h"}},
    {"lang", {"lang", "core", "lumi"}, {"unitsel/phoneset.h", "unitsel/ffuncs.h"}},
    {"plugin", {"plugin", "lang", "unitsel", "voxdb", "audio", "core", "lumi"}, {}},
};

// Every quoted include of the room's sources, as "file: header".
std::vector<std::string> wrong_includes(const Room &room) {
    std::vector<std::string> wrong;
    const std::regex include_line(R"re(^\s*#\s*include\s+"([^"]+)")re");
    for (const auto &entry : fs::recursive_directory_iterator(fs::path(LUMI_SOURCE_DIR) / room.name)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(entry.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, m, include_line)) continue;
            const std::string header = m[1];
            const size_t slash = header.find('/');
            if (slash == std::string::npos) continue;  // a header beside the file
            if (room.rooms.count(header.substr(0, slash)) || room.headers.count(header)) continue;
            wrong.push_back(entry.path().lexically_relative(LUMI_SOURCE_DIR).string() + ": " +
                            header);
        }
    }
    return wrong;
}

TEST(House, RoomsIncludeOnlyTheRoomsBelowThem) {
    for (const Room &room : kRooms)
        EXPECT_EQ(wrong_includes(room), std::vector<std::string>{}) << "room " << room.name;
}

// ---- the one namespace ----------------------------------------------------------

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text with comments, preprocessor lines and the insides of string and
// character literals blanked, so only declarations and braces are left.
std::string code_only(const std::string &text) {
    std::string out;
    size_t i = 0;
    bool line_start = true;
    while (i < text.size()) {
        const char c = text[i];
        if (line_start && (c == ' ' || c == '\t')) {
            out += c;
            ++i;
            continue;
        }
        if (line_start && c == '#') {  // to the end of the line and its continuations
            while (i < text.size() && !(text[i] == '\n' && text[i - 1] != '\\')) ++i;
            continue;
        }
        line_start = c == '\n';
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
            out += ' ';
        } else if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\') ++i;
            ++i;
            out += c;
            out += c;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Every word of the C interface's headers: what a plug-in source may define
// at global scope (register_voice, the opaque private heap).
std::set<std::string> c_interface_names() {
    std::set<std::string> names;
    const std::regex word(R"re([A-Za-z_]\w*)re");
    for (const auto &entry :
         fs::recursive_directory_iterator(fs::path(LUMI_SOURCE_DIR) / "include")) {
        if (entry.path().extension() != ".h") continue;
        const std::string code = code_only(read_file(entry.path()));
        for (std::sregex_iterator w(code.begin(), code.end(), word), end; w != end; ++w)
            names.insert(w->str());
    }
    return names;
}

// The name a global declaration or definition declares: the record's tag or
// the function's name (attributes left out); empty for anything else.
std::string declared_name(std::string declaration) {
    declaration = std::regex_replace(
        declaration, std::regex(R"re(__attribute__\s*\(\((?:[^()]|\([^()]*\))*\)\))re"), " ");
    std::smatch m;
    if (std::regex_search(declaration, m,
                          std::regex(R"re(^\s*(struct|class|union|enum)\s+(\w+))re")))
        return m[2];
    if (std::regex_search(declaration, m, std::regex(R"re((\w+)\s*\()re"))) return m[1];
    return "";
}

// True when the source declares nothing at global scope but inside
// namespace lumi (or lumi::room), apart from definitions of the C interface.
bool declares_only_in_lumi(const std::string &source, const std::set<std::string> &c_names) {
    const std::string code = code_only(source);
    const std::regex lumi_namespace(R"re(^\s*namespace\s+lumi(\s*::\s*\w+)*\s*$)re");
    std::string declaration;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c != '{' && c != ';') {
            declaration += c;
            continue;
        }
        const bool blank = declaration.find_first_not_of(" \t\n") == std::string::npos;
        if (c == ';') {
            if (!blank && !c_names.count(declared_name(declaration))) return false;
        } else {
            if (!std::regex_match(declaration, lumi_namespace) &&
                !c_names.count(declared_name(declaration)))
                return false;
            for (int depth = 1; depth > 0 && ++i < code.size();)  // the block is inside
                depth += code[i] == '{' ? 1 : code[i] == '}' ? -1 : 0;
        }
        declaration.clear();
    }
    return declaration.find_first_not_of(" \t\n") == std::string::npos;
}

TEST(House, PluginInternalsLiveInNamespaceLumi) {
    const std::set<std::string> c_names = c_interface_names();
    ASSERT_TRUE(c_names.count("register_voice"));
    std::vector<std::string> outside;
    for (const Room &room : kRooms) {
        for (const auto &entry :
             fs::recursive_directory_iterator(fs::path(LUMI_SOURCE_DIR) / room.name)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            if (!declares_only_in_lumi(read_file(entry.path()), c_names))
                outside.push_back(entry.path().lexically_relative(LUMI_SOURCE_DIR).string() +
                                  ": declarations outside namespace lumi");
        }
    }
    EXPECT_EQ(outside, std::vector<std::string>{});
}

TEST(House, TheNamespaceCheckSeesGlobalDeclarations) {
    const std::set<std::string> c_names = {"register_voice", "voice", "lumi_heap"};
    struct Case {
        const char *source;
        bool only_in_lumi;
    };
    const Case cases[] = {
        // A helper declared before the namespace opens.
        {"#include \"core/val.h\"\nstatic int helper();\nnamespace lumi {\n}  // namespace lumi\n",
         false},
        // An anonymous namespace at global scope, after the closing line.
        {"namespace lumi {\nint f() { return 1; }\n}\nnamespace { const int k = 2; }\n", false},
        // Braces and semicolons in comments and literals, a nested room, a
        // macro, the C entry and the opaque heap at global scope.
        {"// a; b {\n#define X(a) { a; }\nnamespace lumi::silk {\nconst char *s = \"};\";\n"
         "char c = '{';\n}\nextern \"C\" __attribute__((visibility(\"default\"))) "
         "voice *register_voice(const char *d) { return nullptr; }\n"
         "struct lumi_heap {\n    int n;\n};\n",
         true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(declares_only_in_lumi(c.source, c_names), c.only_in_lumi) << c.source;
}

}  // namespace
