#include "support/voxdb_fixtures.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace lumi_test {

lumi_tools::VoxdbWriter complete_writer(int coding, int sample_rate) {
    lumi_tools::VoxdbWriter w;
    w.coding = coding;
    w.sample_rate = sample_rate;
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

namespace {
struct TempRoot {
    std::filesystem::path root;
    TempRoot() {
        char tmpl[] = "/tmp/lumi_voxdb_test.XXXXXX";
        root = mkdtemp(tmpl);
    }
    ~TempRoot() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};
}  // namespace

std::string temp_dir(const std::string &tag) {
    static TempRoot root;
    static int n = 0;
    auto p = root.root / (tag + std::to_string(n++));
    std::filesystem::create_directories(p);
    return p.string();
}

std::string voice_db_path(const std::string &voxdir) {
    return voxdir + "/vox_is_lumi/1340036401/vox_is_lumi22v";
}

void write_db(const lumi_tools::VoxdbWriter &w, const std::string &path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string error;
    ASSERT_TRUE(w.write(path, &error)) << error;
}

void write_bytes(const std::vector<uint8_t> &bytes, const std::string &path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::vector<int16_t> speech_like(size_t n, int rate, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    // Two-pole resonators at formant frequencies that glide over time.
    struct Res {
        double y1 = 0, y2 = 0;
        double step(double x, double f, double bw, int rate) {
            double r = std::exp(-M_PI * bw / rate);
            double c = 2 * r * std::cos(2 * M_PI * f / rate);
            double y = (1 - r) * x + c * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            return y;
        }
    } f1, f2, f3;
    std::vector<int16_t> out(n);
    double phase = 0;
    for (size_t i = 0; i < n; i++) {
        double t = static_cast<double>(i) / rate;
        double f0 = 140 + 40 * std::sin(2 * M_PI * 1.3 * t);
        phase += f0 / rate;
        bool voiced = std::fmod(t, 0.5) < 0.4;  // a noisy stretch every half second
        double src = 0;
        if (voiced && phase >= 1) {
            phase -= 1;
            src = 1.0;
        }
        if (!voiced) src = 0.15 * noise(rng);
        double a = 500 + 200 * std::sin(2 * M_PI * 2.1 * t);
        double b = 1500 + 400 * std::sin(2 * M_PI * 1.7 * t + 1);
        double y = f1.step(src, a, 80, rate) * 1.0 + f2.step(src, b, 120, rate) * 0.6 +
                   f3.step(src, 2600, 200, rate) * 0.3;
        double env = 0.5 + 0.5 * std::sin(2 * M_PI * 3.0 * t);
        double s = 9000 * env * y * (voiced ? 4.0 : 8.0);
        out[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, s)));
    }
    return out;
}

double snr_db(const std::vector<int16_t> &want, const std::vector<int16_t> &got) {
    size_t n = std::min(want.size(), got.size());
    double sig = 0, err = 0;
    for (size_t i = 0; i < n; i++) {
        double d = static_cast<double>(want[i]) - got[i];
        sig += static_cast<double>(want[i]) * want[i];
        err += d * d;
    }
    if (err == 0) return 200.0;
    return 10 * std::log10(sig / err);
}

static int count_entries(const char *dir) {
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
    while (std::getline(maps, line)) n++;
    return n;
}

}  // namespace lumi_test
