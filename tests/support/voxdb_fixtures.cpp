/*
 * Supplies database files for the tests and counts of the process's open resources. A test can
 * take complete_writer, alter its sections and store the result with write_db at the path from
 * voice_db_path, or store arbitrary bytes with write_bytes. The two counters read /proc, so they
 * need Linux.
 */
#include "support/voxdb_fixtures.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "audio/audio.h"

using namespace lumi;

namespace lumi_test {

lumi_tools::VoxdbWriter complete_writer(int coding, int sample_rate) {
    lumi_tools::VoxdbWriter w;
    w.coding = coding;
    w.sample_rate = sample_rate;
    // The info blob is zero apart from its four-byte "LUMI" start; the other blobs repeat their
    // own section number.
    std::vector<uint8_t> info(64, 0);
    std::memcpy(info.data(), "LUMI", 4);
    w.set_section(1, info);
    w.set_section(5, std::vector<uint8_t>(64, 5));
    w.set_section(6, std::vector<uint8_t>(16, 6));
    w.set_section(8, std::vector<uint8_t>(8, 8));
    w.set_section(9, std::vector<uint8_t>(8, 9));
    w.set_section(10, std::vector<uint8_t>(8, 10));
    return w;
}

std::vector<int16_t> track_samples(const track *t) {
    std::vector<int16_t> all;
    for (int32_t i = 0; i < t->num_frames; i++)
        all.insert(all.end(), t->frames[i], t->frames[i] + track_frame_length(t, i));
    return all;
}

std::string voice_db_path(const std::string &voxdir) {
    return voxdir + "/vox_is_lumi/1340036401/vox_is_lumi22v";
}

void write_db(const lumi_tools::VoxdbWriter &w, const std::string &path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string error;
    // A fatal assertion leaves only this function; the calling test runs on unless it checks for
    // the failure.
    ASSERT_TRUE(w.write(path, &error)) << error;
}

void write_bytes(const std::vector<uint8_t> &bytes, const std::string &path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

static int count_entries(const char *dir) {
    // The count includes "." and "..", and for /proc/self/fd the descriptor that opendir itself
    // holds. Compare two counts rather than reading one as exact. A directory that cannot be
    // opened counts as 0.
    int n = 0;
    if (DIR *d = opendir(dir)) {
        while (readdir(d)) n++;
        closedir(d);
    }
    return n;
}

int open_fd_count() { return count_entries("/proc/self/fd"); }

int mapping_count() {
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    std::string line;
    // Only views of the test's own files: the allocator maps memory of its
    // own as it pleases (notably under the sanitizers).
    while (std::getline(maps, line))
        if (line.find("/lumi_test.") != std::string::npos) n++;
    return n;
}

}  // namespace lumi_test
