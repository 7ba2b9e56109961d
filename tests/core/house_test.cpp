// The house's include rule: a room includes its own headers, the public
// headers and the rooms below it, never a room above. lang/ and unitsel/ are
// one floor and meet at the few headers named here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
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

}  // namespace
