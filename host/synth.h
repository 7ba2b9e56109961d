// The reference host's synthesis of a built utterance: target records, the
// voice's candidate graph, a Viterbi search over the units, unit audio and
// joining.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/concat.h"
#include "host/unit_cache.h"
#include "host/unit_search.h"
#include "host/voice_data.h"
#include "lumi/core.h"

namespace lumi_host {

struct SynthStats {
    size_t targets = 0;
    size_t nodes = 0;
    size_t joins = 0;              // joins scored by the search
    size_t consecutive_joins = 0;  // of those, units that follow each other in a recording
    size_t boundary_marks = 0;     // graph nodes the voice marked (with "tb_min_distance" 10)
    int64_t join_cost = 0;         // summed over the chosen path
    std::vector<std::string> missing;  // diphones without units, filled with silence
    size_t undecodable = 0;            // chosen units whose audio was damaged, silence instead
    double analysis_seconds = 0, search_seconds = 0, audio_seconds = 0;  // work time
    size_t samples = 0;

    void add(const SynthStats &o);
};

class Synthesizer {
public:
    Synthesizer() = default;
    Synthesizer(const Synthesizer &) = delete;
    Synthesizer &operator=(const Synthesizer &) = delete;
    ~Synthesizer();

    // Registers the voice from `voxdir` and installs the host's join costs in
    // its features. False with a message on failure (the loader has printed
    // its own message already).
    bool open(const char *voxdir, std::string &error);
    voice *voice_object() const { return voice_; }
    const VoiceData &data() const { return data_; }
    int sample_rate() const { return data_.sample_rate(); }

    // Synthesises an utterance whose "Segment" relation has timed segments
    // ("end" features). Appends its samples to `out`.
    bool synthesize(utterance *utt, std::vector<int16_t> &out, SynthStats &stats);
    // The search result of the last utterance: one unit per graph node that
    // has units.
    const SearchResult &last_path() const { return last_path_; }

    // A unit's audio through the database's slots (the decoder context of
    // this voice), `unit(u).samples` samples long. Decoded units (Vorbis and
    // SILK codings) are kept in a bounded cache, so a unit chosen again is not
    // decoded again.
    bool decode_unit(uint32_t u, std::vector<int16_t> &samples);
    // The cache's budget in bytes of samples (0: no cache); its lookups and hits.
    void set_unit_cache_bytes(size_t bytes) { unit_cache_.set_budget(bytes); }
    const UnitCache &unit_cache() const { return unit_cache_; }

private:
    bool decode_unit_audio(uint32_t u, std::vector<int16_t> &samples);

    voice *voice_ = nullptr;
    VoiceData data_;
    PhoneTable target_phones_;
    // The units' target records, each pair made when the unit is first a
    // candidate: start-up touches none of them, and a text touches the pages
    // of the units it meets only.
    const phone_target *unit_targets(uint32_t u);  // left; right follows at [1]
    std::unique_ptr<phone_target[]> unit_targets_;  // 2 per unit, uninitialised until made
    std::vector<uint8_t> unit_made_;
    unit_audio_context ctx_{};
    bool ctx_ready_ = false;
    SearchResult last_path_;
    UnitCache unit_cache_;
};

}  // namespace lumi_host
