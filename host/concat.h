// Joining unit audio: units are cut at pitch marks near their edges and
// overlapped with a short raised-cosine cross-fade.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumi_host {

struct UnitAudio {
    std::vector<int16_t> samples;
    std::vector<uint32_t> pitch_marks;  // sample positions in `samples`, ascending
    bool consecutive = false;           // continues the previous unit in its recording
};

// Where the last appended unit went, in positions of the whole output
// (take_settled() does not change them).
struct Placement {
    int64_t start = 0;       // first output sample that holds the unit's audio
    int64_t join = -1;       // the middle of the cross-fade with the unit before; -1 after silence
    int64_t fade = 0;        // cross-fade length in samples
    int64_t prev_end = -1;   // where the unit before now ends (its tail was cut at the join)
};

struct ConcatOptions {
    int sample_rate = 22050;
    double fade_ms = 4.0;    // longest cross-fade
    double search_ms = 6.0;  // how far from an edge a pitch mark may be taken
};

// Appends `unit` to `out`. A unit that continues the previous one in its
// recording is appended unchanged. Otherwise the join is placed at the pitch
// mark of the previous unit nearest its end and the pitch mark of the new
// unit nearest its start (the edges themselves when no mark lies within
// `search_ms`), and the two are cross-faded over up to `fade_ms`.
class Concatenator {
   public:
    explicit Concatenator(ConcatOptions options) : opt_(options) {}

    Placement append(const UnitAudio &unit);
    // Appends silence, closing any pending join.
    void append_silence(size_t samples);
    // Everything appended so far, the last unit's tail included.
    const std::vector<int16_t> &samples() const { return out_; }
    // Moves out the samples that no later join can change and keeps the rest.
    std::vector<int16_t> take_settled();
    size_t total_samples() const { return emitted_ + out_.size(); }

   private:
    ConcatOptions opt_;
    std::vector<int16_t> out_;
    // Pitch marks of the last unit appended, relative to out_.
    std::vector<int64_t> tail_marks_;
    size_t tail_start_ = 0;  // where the last unit begins in out_
    size_t emitted_ = 0;
};

}  // namespace lumi_host
