// register_voice on a tiny database and on one of several hundred MB: the
// loader maps the file and reads only its header and table, so both take
// about the same time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "voice_is_lumi.h"
#include "voxdb_writer.h"

namespace {

// A voice directory holding a database whose section 6 is size bytes of
// zeros, written sparse.
class VoiceDir {
   public:
    explicit VoiceDir(uint64_t size) {
        char tmpl[] = "/tmp/lumi_voxdb_bench.XXXXXX";
        dir_ = mkdtemp(tmpl);
        lumi_tools::VoxdbWriter w;
        w.set_section(1, std::vector<uint8_t>(64, 0));
        w.set_section(5, std::vector<uint8_t>(64, 0));
        w.set_zero_section(6, size);
        for (uint32_t id : {8u, 9u, 10u}) w.set_section(id, std::vector<uint8_t>(8, 0));
        lumi_tools::VoxdbUnit u;
        u.audio = lumi_tools::raw_unit_record({4}, {1, 2, 3, 4});
        w.add_diphone("a-t", {u});
        std::string path = dir_ + "/vox_is_lumi/1340036401";
        std::filesystem::create_directories(path);
        std::string error;
        if (!w.write(path + "/vox_is_lumi22v", &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        size_ = std::filesystem::file_size(path + "/vox_is_lumi22v");
    }
    ~VoiceDir() { std::filesystem::remove_all(dir_); }
    const std::string &path() const { return dir_; }
    uint64_t file_size() const { return size_; }

   private:
    std::string dir_;
    uint64_t size_ = 0;
};

void register_unregister(benchmark::State &state, uint64_t section_size) {
    VoiceDir dir(section_size);
    for (auto _ : state) {
        voice *v = register_voice(dir.path().c_str());
        if (!v) {
            state.SkipWithError("register_voice failed");
            break;
        }
        benchmark::DoNotOptimize(v);
        unregister_voice(v);
    }
    state.counters["file_MB"] = static_cast<double>(dir.file_size()) / 1e6;
}

void BM_RegisterVoice_Tiny(benchmark::State &state) { register_unregister(state, 16); }
void BM_RegisterVoice_600MB(benchmark::State &state) { register_unregister(state, 600u << 20); }

}  // namespace

BENCHMARK(BM_RegisterVoice_Tiny);
BENCHMARK(BM_RegisterVoice_600MB);
