// The reference host's synthesis of a built utterance: target records, the
// voice's candidate graph, a Viterbi search over the units, unit audio and
// joining.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/concat.h"
#include "host/join_cost.h"
#include "host/prosody.h"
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
    int64_t target_cost = 0;       // summed over the chosen path
    std::vector<std::string> missing;  // diphones without units, filled with silence
    size_t undecodable = 0;            // chosen units whose audio was damaged, silence instead
    double analysis_seconds = 0, search_seconds = 0, audio_seconds = 0;  // work time
    size_t samples = 0;

    void add(const SynthStats &o);
};

// How the audio stage places the chosen units.
struct SynthOptions {
    // The plain joins: units cut at the pitch mark nearest each edge (within
    // 6 ms) and cross-faded over at most 4 ms of what lies beyond the cuts,
    // their recorded durations and f0 kept.
    bool plain_joins = false;
    // Otherwise (docs/host.md): pitch-synchronous overlap-add on the stored
    // pitch marks, cross-fading over a full period at every join, and, when
    // these are set, bringing each unit to its predicted durations and to the
    // host's f0 contour.
    bool durations = true;
    bool f0 = true;
    // Multiplies the f0 weight of every join cost object (for tuning it).
    float f0_weight_scale = 1.0f;
    // Vorbis units are decoded only as far as the joins read them (the same
    // samples); set, every unit is decoded whole, as its slot delivers it.
    bool whole_units = false;
};

// One unit as placed in the output (`lumi say --trace`): sample positions
// from the start of the utterance's samples.
struct TraceUnit {
    uint32_t unit = 0;
    std::string diphone;  // "a-t"
    int64_t start = 0, end = 0;  // the span of the unit's audio in the output
    int64_t join = -1;   // middle of the cross-fade with the unit before; -1 after silence
    bool consecutive = false;  // the unit before is the one before it in its recording
    int64_t fade = 0;          // cross-fade length in samples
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

    void set_options(const SynthOptions &o);
    const SynthOptions &options() const { return options_; }
    // With tracing on, every synthesize() adds the placed units to the trace.
    void set_tracing(bool on) { tracing_ = on; }
    // The units traced since the last call, positions from the start of the
    // utterance each was synthesised in.
    std::vector<TraceUnit> take_trace() { return std::move(trace_); }

    // Synthesises an utterance whose "Segment" relation has timed segments
    // ("end" features). Appends its samples to `out`.
    bool synthesize(utterance *utt, std::vector<int16_t> &out, SynthStats &stats);
    // Told while the audio is placed that the utterance's first `final`
    // samples of `total` are in `out` (after what it held before) and will
    // not change: they may go out before the utterance is done. The smooth
    // joins at the predicted durations tell it unit by unit; otherwise it
    // is not called and the samples come at the end.
    using FinalSamples = std::function<void(size_t final, size_t total)>;
    bool synthesize(utterance *utt, std::vector<int16_t> &out, SynthStats &stats,
                    const FinalSamples &early);
    // The stages of synthesize() before the audio (target records, the
    // voice's graph, the search) alone: last_path() then holds the units
    // synthesize() would place. For timing those stages.
    bool search(utterance *utt, SynthStats &stats);
    // The search result of the last utterance: one unit per graph node that
    // has units.
    const SearchResult &last_path() const { return last_path_; }
    // Why the last synthesize() returned false ("" after a success).
    const std::string &last_error() const { return last_error_; }

    // A unit's audio through the database's slots (the decoder context of
    // this voice), `unit(u).samples` samples long. Decoded units (Vorbis and
    // SILK codings) are kept in a bounded cache, so a unit chosen again is not
    // decoded again.
    bool decode_unit(uint32_t u, std::vector<int16_t> &samples);
    // The same with only samples 0 to `upto` decoded for certain (a coding
    // that can stop early does; the rest of the unit's length is zeros).
    bool decode_unit(uint32_t u, size_t upto, std::vector<int16_t> &samples);
    // The cache's budget in bytes of samples (0: no cache); its lookups and hits.
    void set_unit_cache_bytes(size_t bytes) { unit_cache_.set_budget(bytes); }
    const UnitCache &unit_cache() const { return unit_cache_; }

private:
    // The unit's samples from its start, at least `upto` of them (all of
    // them for raw units): held in the cache or decoded into `scratch`; null
    // when the unit cannot be decoded. Valid until the next decode.
    const std::vector<int16_t> *unit_prefix(uint32_t u, size_t upto, std::vector<int16_t> &scratch);
    // Decodes at least `upto` samples of the unit; `samples` holds what was decoded.
    bool decode_unit_audio(uint32_t u, size_t upto, std::vector<int16_t> &samples);
    struct Targets;
    struct Search;
    // The stages of synthesize(): target records, candidates and search,
    // audio.
    bool make_targets(utterance *utt, Targets &t);
    // make_targets and search_units, timed into st; `any` false when the
    // utterance has no segments (nothing searched).
    bool targets_and_search(utterance *utt, Targets &targets, Search &search, SynthStats &st,
                            bool &any);
    bool search_units(const Targets &t, Search &s, SynthStats &st);
    void place_plain(const Targets &t, const Search &s, std::vector<int16_t> &out,
                     SynthStats &st);
    void place_smooth(const Targets &t, const Search &s, std::vector<int16_t> &out,
                      SynthStats &st, const FinalSamples &early);
    // The unit's audio record, or silence of its length when it cannot be decoded.
    void unit_audio(uint32_t u, size_t upto, std::vector<int16_t> &samples, SynthStats &st);
    double voice_f0();  // median f0 of the units' voiced edges, Hz

    voice *voice_ = nullptr;
    VoiceData data_;
    PhoneTable target_phones_;
    // The units' target records, each pair made when the unit is first a
    // candidate: start-up touches none of them, and a text touches the pages
    // of the units it meets only.
    const phone_target *unit_targets(uint32_t u);  // left; right follows at [1]
    void map_unit_phones();
    void fill_unit_target(phone_target &t, const PhoneRecord &r) const;
    static constexpr uint8_t kUnmapped = 0xFE;
    std::vector<uint8_t> unit_phone_map_;  // database phone id -> target phone id, or kUnmapped
    // Each unit's pair, null until made; the pairs are made into blocks of
    // kPairsPerBlock in the order the units are first met, so a text touches
    // memory for the units it meets only, side by side.
    static constexpr size_t kPairsPerBlock = 128;
    std::vector<phone_target *> unit_pair_;
    std::vector<std::unique_ptr<phone_target[]>> pair_blocks_;
    size_t pairs_made_ = 0;
    unit_audio_context ctx_{};
    std::vector<uint16_t> record_;  // a Vorbis unit record cut short for its slot
    // The decoder state, made when the first unit is decoded: opening the
    // voice sets up no decoder, and a voice whose units are never decoded
    // never pays for it. False when the database's decoder cannot be set up.
    bool decoder_ready();
    bool ctx_tried_ = false;
    bool ctx_ready_ = false;
    SearchResult last_path_;
    std::string last_error_;
    UnitCache unit_cache_;
    OverlapAdd ola_{22050};  // the smooth joins' placer, made for the voice's rate at open
    SynthOptions options_;
    bool tracing_ = false;
    double voice_f0_ = 0.0;
    join_cost_object weighted_[kJoinCostObjectCount]{};  // the objects with options_' f0 scale
    LeftEdgeBlocks left_blocks_;  // the search's join features of a column, kept for the next utterance
    std::vector<TraceUnit> trace_;
};

}  // namespace lumi_host
