// Decoding the units of a real voice through the host's decode path (the
// database's slots, the frame-table checks and the copy out), with the unit
// cache off so every call decodes: what the unit audio stage pays per unit
// it has not met before. Whole units, and units cut where the joins stop
// reading them (the argument: percent of each unit). Builds with
// -DLUMI_STATIC_VORBIS=OFF, and voices built with other encoder settings
// (LUMI_VOICE=DIR), compare on the same units.
// The voice is LUMI_VOICE or build/voice of the source tree (scripts/setup.sh).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/synth.h"

namespace {

std::string voice_dir() {
    const char *dir = std::getenv("LUMI_VOICE");
    return dir ? dir : std::string(LUMI_SOURCE_DIR) + "/build/voice";
}

// Every kStride-th unit of the database: a spread over its diphones.
constexpr uint32_t kStride = 16;

void BM_VoiceUnitDecode(benchmark::State &state) {
    lumi_host::Synthesizer synth;
    std::string error;
    const std::string dir = voice_dir();
    if (!synth.open(dir.c_str(), error)) {
        state.SkipWithError(("no voice at " + dir + " (run scripts/setup.sh)").c_str());
        return;
    }
    synth.set_unit_cache_bytes(0);
    const auto &data = synth.data();
    std::vector<uint32_t> units;
    for (uint32_t u = 0; u < data.unit_count(); u += kStride)
        if (data.unit_ok(u)) units.push_back(u);
    const size_t percent = static_cast<size_t>(state.range(0));
    std::vector<int16_t> samples;
    int64_t decoded = 0;
    for (auto _ : state) {
        for (uint32_t u : units) {
            const size_t upto = data.unit(u).samples * percent / 100;
            if (!synth.decode_unit(u, upto, samples)) {
                state.SkipWithError("a unit does not decode");
                return;
            }
            decoded += static_cast<int64_t>(upto);
        }
    }
    state.SetItemsProcessed(decoded);  // samples asked for
    state.counters["units"] = static_cast<double>(units.size());  // per iteration
}
BENCHMARK(BM_VoiceUnitDecode)->Arg(100)->Arg(70)->Unit(benchmark::kMillisecond);

}  // namespace
