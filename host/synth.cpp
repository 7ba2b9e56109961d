#include "host/synth.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/utterance.h"
#include "core/val.h"
#include "core/featpath.h"
#include "host/join_cost.h"
#include "host/prosody.h"
#include "host/utterance_builder.h"
#include "host/unit_search.h"
#include "host/voice_functions.h"
#include "lumi/unitsel.h"
#include "voice_is_lumi.h"

using namespace lumi;

namespace lumi_host {

namespace {

constexpr int32_t kBoundaryDistance = 10;

// The beam when the voice publishes no "viterbi_beam" (the voice's own is 50).
constexpr int32_t kFallbackBeam = 50;

// The f0 contour the host brings units to, in semitones around the voice's
// own median f0 (kFallbackF0 when no unit edge is voiced): a declination
// line over the utterance's speech, and each phrase's end tone over its last
// kToneSeconds, reaching its full size at the phrase end.
constexpr double kFallbackF0 = 200.0;
constexpr double kDeclinationSemitones = 3.0;  // from +1.5 at the first speech to -1.5 at the last
constexpr double kToneSeconds = 0.25;
constexpr double kFallSemitones = -4.0;        // "L": a statement's final fall
constexpr double kRiseSemitones = 5.0;         // "H": a yes/no question's rise
constexpr double kMinorFallSemitones = -1.5;   // "L*": the fall before a minor break
// An accent on the stressed vowel of every content word: a raised-cosine
// hump this high, centred on the vowel's middle, this wide on either side.
constexpr double kAccentSemitones = 1.0;
constexpr double kAccentSeconds = 0.12;

struct Contour {
    double base_hz = kFallbackF0;
    double speech_from = 0.0, speech_to = 0.0;
    struct Tone {
        double end, semitones;
    };
    std::vector<Tone> tones;
    std::vector<double> accents;                    // centres of the accent humps
    std::vector<std::pair<double, double>> scales;  // segment end, "host_f0_scale"

    double at(double t) {
        double st = kDeclinationSemitones * 0.5;
        if (speech_to > speech_from)
            st -= kDeclinationSemitones * std::clamp((t - speech_from) / (speech_to - speech_from), 0.0, 1.0);
        for (const Tone &tone : tones)
            if (t >= tone.end - kToneSeconds && t < tone.end + kToneSeconds)
                st += tone.semitones * std::min(1.0, (t - (tone.end - kToneSeconds)) / kToneSeconds);
        // The contour is asked at every output pitch mark, in time order (the
        // marks move on within a unit and from one unit to the next): with
        // the humps and segment ends in time order, the humps near t and the
        // scale of the segment holding t are found by moving on from where
        // the call before found them (from the start when t went back); the
        // humps still add in their order, so the sum is the same.
        if (sorted && t < last_t) hump_from = hump_to = scale_at = 0;
        last_t = t;
        size_t first = 0, last = accents.size();
        if (sorted) {
            const double lo = t - 2 * kAccentSeconds, hi = t + 2 * kAccentSeconds;
            while (hump_from < accents.size() && accents[hump_from] < lo) ++hump_from;
            hump_to = std::max(hump_to, hump_from);
            while (hump_to < accents.size() && !(hi < accents[hump_to])) ++hump_to;
            first = hump_from;
            last = hump_to;
        }
        for (size_t i = first; i < last; ++i) {
            const double c = accents[i];
            if (std::fabs(t - c) < kAccentSeconds)
                st += kAccentSemitones * (0.5 + 0.5 * std::cos(M_PI * (t - c) / kAccentSeconds));
        }
        double scale = 1.0;
        if (sorted) {
            while (scale_at < scales.size() && !(t < scales[scale_at].first)) ++scale_at;
            if (scale_at < scales.size()) scale = scales[scale_at].second;
        } else {
            for (const auto &[end, sc] : scales)
                if (t < end) {
                    scale = sc;
                    break;
                }
        }
        return base_hz * std::exp2(st / 12.0) * scale;
    }
    // Where the last call found its humps and segment (see at()).
    double last_t = -HUGE_VAL;
    size_t hump_from = 0, hump_to = 0, scale_at = 0;
    // Whether the humps and segment ends are in time order (set once they are in).
    bool sorted = false;
    void finish() {
        sorted = std::is_sorted(accents.begin(), accents.end()) &&
                 std::is_sorted(scales.begin(), scales.end(),
                                [](const auto &a, const auto &b) { return a.first < b.first; });
    }
};

double tone_semitones(const char *tone) {
    if (!tone) return 0.0;
    if (std::strcmp(tone, "L") == 0) return kFallSemitones;
    if (std::strcmp(tone, "H") == 0) return kRiseSemitones;
    if (std::strcmp(tone, "L*") == 0) return kMinorFallSemitones;
    return 0.0;
}

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The target's index in the utterance travels in host-owned bytes of the
// record, so a graph node tells which targets it joins.
constexpr size_t kIndexOffset = 76;

void set_target_index(phone_target &t, uint32_t i) {
    std::memcpy(reinterpret_cast<uint8_t *>(&t) + kIndexOffset, &i, sizeof i);
}

uint32_t target_index(const phone_target &t) {
    uint32_t i;
    std::memcpy(&i, reinterpret_cast<const uint8_t *>(&t) + kIndexOffset, sizeof i);
    return i;
}

// The frame table that starts a unit's audio record in the codings decoded
// into tracks (raw and Vorbis): a u16 frame count N, then N cumulative u16
// frame ends. The decoders trust it, so it is checked against the record's
// size first: a damaged database must not make them allocate or read wildly.
bool frame_table_fits(const uint8_t *record, uint32_t bytes, bool samples_follow) {
    auto word = [record](uint32_t i) {
        return static_cast<uint32_t>(record[2 * i] | (record[2 * i + 1] << 8));
    };
    if (bytes < 2) return false;
    const uint32_t n = word(0);
    if (2 + 2 * uint64_t{n} > bytes) return false;
    uint32_t end = 0;
    for (uint32_t i = 1; i <= n; ++i) {
        if (word(i) < end) return false;
        end = word(i);
    }
    return !samples_follow || 2 + 2 * uint64_t{n} + 2 * uint64_t{end} <= bytes;
}

}  // namespace

void SynthStats::add(const SynthStats &o) {
    targets += o.targets;
    nodes += o.nodes;
    joins += o.joins;
    consecutive_joins += o.consecutive_joins;
    boundary_marks += o.boundary_marks;
    join_cost += o.join_cost;
    target_cost += o.target_cost;
    missing.insert(missing.end(), o.missing.begin(), o.missing.end());
    undecodable += o.undecodable;
    analysis_seconds += o.analysis_seconds;
    search_seconds += o.search_seconds;
    audio_seconds += o.audio_seconds;
    samples += o.samples;
}

void Synthesizer::set_options(const SynthOptions &o) {
    options_ = o;
    for (int k = 0; k < kJoinCostObjectCount; ++k) {
        weighted_[k] = join_cost_objects()[k];
        weighted_[k].f0_weight *= o.f0_weight_scale;
    }
}

Synthesizer::~Synthesizer() {
    if (ctx_ready_ && ctx_.db && ctx_.db->audio_free_func) ctx_.db->audio_free_func(&ctx_);
    if (voice_) unregister_voice(voice_);
}

bool Synthesizer::open(const char *voxdir, std::string &error) {
    voice_ = register_voice(voxdir);
    if (!voice_) {
        error = "the voice could not be loaded";
        return false;
    }
    if (!data_.open(voice_, error)) return false;
    for (int k = 0; k < kJoinCostObjectCount; ++k) {
        const join_cost_object *obj = &join_cost_objects()[k];
        featureset_set(voice_->features, obj->name,
                       make_typed_value(VT_JOIN_COST_FUNC, const_cast<join_cost_object *>(obj)));
    }
    // Boundary marks every ten or so pairs: the reference host counts them
    // (a host with a bounded-latency search would cut its search there).
    featureset_set_int(voice_->features, "tb_min_distance", kBoundaryDistance);
    const val *ps = featureset_get(voice_->features, "phoneset");
    target_phones_ = PhoneTable(
        ps && ps->type == VT_PHONESET ? static_cast<const phoneset *>(ps->v.p) : nullptr);

    map_unit_phones();
    const uint32_t n = data_.unit_count();
    // A unit's pair is made on first use.
    unit_pair_.assign(n, nullptr);

    ola_ = OverlapAdd(data_.sample_rate());
    // The decoder state is made when the first unit is decoded (decoder_ready()).
    ctx_.db = data_.db()->db;
    return true;
}

bool Synthesizer::decoder_ready() {
    if (!ctx_tried_) {
        ctx_tried_ = true;
        ctx_ready_ = !ctx_.db->audio_init_func || ctx_.db->audio_init_func(&ctx_);
    }
    return ctx_ready_;
}

// The database's phones as the targets' phones: the same names with the same
// phone-set values, so a unit's record can point at the very strings the
// targets point at (the target cost then finds equal names at one compare).
void Synthesizer::map_unit_phones() {
    const PhoneTable &db = data_.phones();
    unit_phone_map_.assign(256, kUnmapped);
    unit_phone_map_[0xFF] = 0xFF;  // no phone
    for (int p = 0; p < db.size() && p < 0xFF; ++p) {
        const uint8_t id = static_cast<uint8_t>(p);
        const uint8_t t = target_phones_.id(db.name(id));
        if (t < kUnmapped && std::strcmp(target_phones_.vc(t), db.vc(id)) == 0 &&
            std::strcmp(target_phones_.cvox(t), db.cvox(id)) == 0 &&
            std::strcmp(target_phones_.ctype(t), db.ctype(id)) == 0)
            unit_phone_map_[id] = t;
    }
}

void Synthesizer::fill_unit_target(phone_target &t, const PhoneRecord &r) const {
    PhoneRecord mapped = r;
    for (uint8_t &p : mapped.phones) {
        p = unit_phone_map_[p];
        if (p == kUnmapped) {
            fill_target(t, r, data_.phones());
            return;
        }
    }
    fill_target(t, mapped, target_phones_);
}

const phone_target *Synthesizer::unit_targets(uint32_t u) {
    phone_target *pair = unit_pair_[u];
    if (!pair) {
        if (pairs_made_ % kPairsPerBlock == 0)
            pair_blocks_.emplace_back(new phone_target[2 * kPairsPerBlock]);
        pair = &pair_blocks_.back()[2 * (pairs_made_++ % kPairsPerBlock)];
        pair[0] = phone_target{};
        pair[1] = phone_target{};
        fill_unit_target(pair[0], data_.targets(u).left);
        fill_unit_target(pair[1], data_.targets(u).right);
        unit_pair_[u] = pair;
    }
    return pair;
}

bool Synthesizer::decode_unit(uint32_t u, std::vector<int16_t> &samples) {
    return decode_unit(u, SIZE_MAX, samples);
}

bool Synthesizer::decode_unit(uint32_t u, size_t upto, std::vector<int16_t> &samples) {
    const std::vector<int16_t> *held = unit_prefix(u, upto, samples);
    if (!held) return false;
    if (held != &samples) samples = *held;
    samples.resize(data_.unit(u).samples, 0);
    return true;
}

const std::vector<int16_t> *Synthesizer::unit_prefix(uint32_t u, size_t upto,
                                                     std::vector<int16_t> &scratch) {
    if (!data_.unit_ok(u)) return nullptr;  // a faulty unit is never decoded
    const size_t length = data_.unit(u).samples;
    upto = options_.whole_units ? length : std::min(upto, length);
    // Raw samples are copied straight from the mapping: nothing to keep.
    if (data_.coding() == AUDIO_CODING_RAW)
        return decode_unit_audio(u, length, scratch) ? &scratch : nullptr;
    if (const std::vector<int16_t> *held = unit_cache_.get(u, upto)) return held;
    if (!decode_unit_audio(u, upto, scratch)) return nullptr;
    if (const std::vector<int16_t> *held = unit_cache_.take(u, scratch)) return held;
    return &scratch;
}

bool Synthesizer::decode_unit_audio(uint32_t u, size_t upto, std::vector<int16_t> &samples) {
    const UnitRecord &r = data_.unit(u);
    const voxdb *db = ctx_.db;
    samples.clear();
    if (!decoder_ready()) return false;
    if (db->audio_samples_func) {
        samples.assign(r.samples, 0);
        return db->audio_samples_func(&ctx_, data_.audio(u), r.audio_bytes, 0, samples.data(),
                                      r.samples) == 0;
    }
    if (!db->audio_track_func) return false;
    if (!frame_table_fits(data_.audio(u), r.audio_bytes, data_.coding() == AUDIO_CODING_RAW)) return false;
    const uint16_t *record = reinterpret_cast<const uint16_t *>(data_.audio(u));
    int32_t bytes = static_cast<int32_t>(r.audio_bytes);
    const bool cut = data_.coding() == AUDIO_CODING_VORBIS && upto < r.samples;
    if (cut) {
        // The same packets under a frame table of one frame, `upto` samples
        // long: the decoder stops once it has them.
        const uint8_t *rec = data_.audio(u);
        const size_t table = 2 + 2 * size_t{static_cast<uint16_t>(rec[0] | (rec[1] << 8))};
        const size_t area = r.audio_bytes - table;
        record_.resize((4 + area + 1) / 2);
        auto *out = reinterpret_cast<uint8_t *>(record_.data());
        const uint8_t head[4] = {1, 0, static_cast<uint8_t>(upto & 0xff),
                                 static_cast<uint8_t>(upto >> 8)};
        std::memcpy(out, head, 4);
        std::memcpy(out + 4, rec + table, area);
        record = record_.data();
        bytes = static_cast<int32_t>(4 + area);
    }
    track *t = db->audio_track_func(&ctx_, record, bytes);
    if (!t) return false;
    int32_t start = 0;
    for (int32_t f = 0; f < t->num_frames; ++f) {
        samples.insert(samples.end(), t->frames[f], t->frames[f] + (t->frame_ends[f] - start));
        start = t->frame_ends[f];
    }
    value_release(make_typed_value(VT_TRACK, t));
    // A unit cut short stays short: the cache holds what was decoded.
    samples.resize(cut ? upto : r.samples, 0);
    return true;
}

struct Synthesizer::Targets {
    std::vector<item *> segs;
    std::vector<PhoneRecord> recs;
    std::vector<phone_target> targets;
    // Middle of target i and the end of target i, in seconds.
    double mid_time(size_t i) const {
        return recs[i].measure * 0.5 + (i == 0 ? 0.0 : item_feature_float(segs[i - 1], "end"));
    }
    double end_time(size_t i) const { return item_feature_float(segs[i], "end"); }
    bool is_pause(size_t i) const {
        return i < targets.size() && std::strcmp(targets[i].name, "pau") == 0;
    }
};

struct Synthesizer::Search {
    std::vector<SearchColumn> columns;
    std::vector<uint32_t> left_index;  // target index of each column's left phone
};

bool Synthesizer::make_targets(utterance *utt, Targets &t) {
    for (item *s = utterance_relation(utt, "Segment")->head; s; s = item_next(s))
        t.segs.push_back(s);
    const SegmentRecorder recorder(utt);
    t.targets.resize(t.segs.size());
    for (size_t i = 0; i < t.segs.size(); ++i) {
        t.recs.push_back(recorder.record(t.segs[i], PhoneTable::lookup, &target_phones_));
        fill_target(t.targets[i], t.recs.back(), target_phones_);
        set_target_index(t.targets[i], static_cast<uint32_t>(i));
    }
    return !t.targets.empty();
}

bool Synthesizer::search_units(const Targets &t, Search &s, SynthStats &st) {
    auto build =
        voice_function<diphone_graph_builder>(voice_->features, "diphone_graph_func", VT_USERDATA);
    if (!build) {
        last_error_ = "the voice publishes no \"diphone_graph_func\"";
        return false;
    }
    const auto t0 = Clock::now();
    diphone_graph *g = build(voice_, const_cast<phone_target *>(t.targets.data()),
                             static_cast<int32_t>(t.targets.size()));
    // The graph counts as text analysis (the voice's work), the rest as search.
    st.analysis_seconds += since(t0);

    // Candidates of every node, scored with the graph's target cost.
    std::vector<const join_cost_object *> objects;
    for (int32_t k = 0; k < g->num_nodes; ++k) {
        const graph_node &node = g->nodes[k];
        if (node.boundary_mark) ++st.boundary_marks;
        uint32_t first = 0, count = 0;
        if (!data_.units_of(node.index_entry, first, count)) continue;
        SearchColumn col;
        col.candidates.reserve(count);
        for (uint32_t u = first; u < first + count; ++u)
            if (data_.unit_ok(u)) {  // a faulty unit counts as missing
                const phone_target *pair = unit_targets(u);
                col.candidates.push_back(
                    {u, g->target_cost(pair, pair + 1, &node.left, &node.right)});
            }
        if (col.candidates.empty()) continue;  // every unit faulty: the diphone is missing
        uint32_t li = target_index(node.left);
        col.joined = !s.left_index.empty() && s.left_index.back() + 1 == li;
        s.left_index.push_back(li);
        objects.push_back(static_cast<const join_cost_object *>(node.join_cost));
        s.columns.push_back(std::move(col));
    }
    st.nodes = s.columns.size();
    const int dims = data_.join_dims();
    if (options_.f0_weight_scale != 1.0f)
        for (const join_cost_object *&o : objects)
            if (o >= join_cost_objects() && o < join_cost_objects() + kJoinCostObjectCount)
                o = &weighted_[o - join_cost_objects()];
    // The joins, and what a join reads of a unit fetched ahead of its column.
    struct Joins {
        const VoiceData &data;
        const std::vector<const join_cost_object *> &objects;
        const int dims;
        int32_t operator()(size_t c, uint32_t a, uint32_t b, int64_t limit) const {
            if (data.consecutive(a, b)) return 0;
            return join_cost_within(objects[c - 1], data.edge(a, 1), data.edge(b, 0), dims,
                                    data.edge_log_f0(a, 1), data.edge_log_f0(b, 0), limit);
        }
        void touch(uint32_t u) const { data.touch_unit(u); }
        // The previous column's units four at a time, their joins to one unit at once.
        LeftEdgeBlocks &blocks;
        void left_block(size_t, const uint32_t *units, size_t n) const {
            blocks.fill(
                units, n, dims, [this](uint32_t u) { return data.edge(u, 1); },
                [this](uint32_t u) { return data.edge_log_f0(u, 1); },
                [this](uint32_t u) {
                    return std::pair<uint32_t, uint32_t>{data.unit(u).recording, data.unit(u).position};
                });
        }
        void block_joins(size_t c, size_t from, uint32_t b, int32_t *out) const {
            join_costs_four(objects[c - 1], blocks.values(from), blocks.log_f0(from), data.edge(b, 0),
                            dims, data.edge_log_f0(b, 0), out);
            // Units that follow each other in a recording join at no cost.
            const UnitRecord &r = data.unit(b);
            for (int l = 0; l < 4; ++l)
                if (blocks.recording(from)[l] == r.recording && blocks.next_position(from)[l] == r.position)
                    out[l] = 0;
        }
    } cost{data_, objects, dims, left_blocks_};
    // The beam is read for every utterance, so a host may change it at any time.
    const val *beam = featureset_get(voice_->features, "viterbi_beam");
    last_path_ =
        viterbi_search(s.columns, beam && beam->type == VT_INT ? value_as_int(beam) : kFallbackBeam, cost);
    const SearchResult &path = last_path_;
    st.joins = path.joins;
    st.join_cost = path.join_cost;
    st.target_cost = path.total_cost - path.join_cost;
    for (size_t c = 1; c < path.units.size(); ++c)
        if (s.columns[c].joined && data_.consecutive(path.units[c - 1], path.units[c]))
            ++st.consecutive_joins;
    mem_free(g->nodes);
    mem_free(g);
    return true;
}

bool Synthesizer::targets_and_search(utterance *utt, Targets &targets, Search &search,
                                     SynthStats &st, bool &any) {
    auto t0 = Clock::now();
    last_path_ = {};
    last_error_.clear();
    any = make_targets(utt, targets);
    if (!any) return true;
    st.targets = targets.targets.size();
    auto t1 = Clock::now();
    const double targets_seconds = std::chrono::duration<double>(t1 - t0).count();
    st.analysis_seconds = targets_seconds;
    if (!search_units(targets, search, st)) return false;
    const double graph_seconds = st.analysis_seconds - targets_seconds;
    st.search_seconds = since(t1) - graph_seconds;
    return true;
}

bool Synthesizer::search(utterance *utt, SynthStats &stats) {
    SynthStats st;
    Targets targets;
    Search search;
    bool any = false;
    if (!targets_and_search(utt, targets, search, st, any)) return false;
    stats.add(st);
    return true;
}

bool Synthesizer::synthesize(utterance *utt, std::vector<int16_t> &out, SynthStats &stats) {
    return synthesize(utt, out, stats, FinalSamples());
}

bool Synthesizer::synthesize(utterance *utt, std::vector<int16_t> &out, SynthStats &stats,
                             const FinalSamples &early) {
    SynthStats st;
    Targets targets;
    Search search;
    bool any = false;
    if (!targets_and_search(utt, targets, search, st, any)) return false;
    if (!any) {
        stats.add(st);
        return true;
    }
    if (!last_path_.units.empty() && !decoder_ready()) {
        last_error_ = "the database's audio decoder could not be set up";
        return false;
    }
    auto t2 = Clock::now();
    if (options_.plain_joins)
        place_plain(targets, search, out, st);
    else
        place_smooth(targets, search, out, st, early);
    st.audio_seconds = since(t2);
    stats.add(st);
    return true;
}

void Synthesizer::unit_audio(uint32_t u, size_t upto, std::vector<int16_t> &samples,
                             SynthStats &st) {
    if (!decode_unit(u, upto, samples)) {
        samples.assign(data_.unit(u).samples, 0);
        ++st.undecodable;
    }
}

double Synthesizer::voice_f0() {
    if (voice_f0_ > 0.0) return voice_f0_;
    std::vector<float> f;
    f.reserve(2 * size_t{data_.unit_count()});
    for (uint32_t u = 0; u < data_.unit_count(); ++u)
        for (int side = 0; side < 2; ++side)
            if (!std::isnan(data_.edge_log_f0(u, side))) f.push_back(data_.edge_log_f0(u, side));
    voice_f0_ = kFallbackF0;
    if (!f.empty()) {
        std::nth_element(f.begin(), f.begin() + static_cast<long>(f.size() / 2), f.end());
        voice_f0_ = std::exp2(f[f.size() / 2]);
    }
    return voice_f0_;
}

// The smooth joins: units placed by overlap-add (host/prosody.h), each
// half phone at its predicted duration when options_.durations is set, on the
// contour when options_.f0 is set; pauses are silence of their predicted
// length and what no unit covers (a missing diphone) is silence too.
void Synthesizer::place_smooth(const Targets &t, const Search &search, std::vector<int16_t> &out,
                               SynthStats &st, const FinalSamples &early) {
    const SearchResult &path = last_path_;
    const auto &targets = t.targets;
    const int rate = sample_rate();
    const uint32_t margin = data_.margin();
    auto pos = [&](double seconds) { return static_cast<int64_t>(std::llround(seconds * rate)); };

    const size_t n = targets.size();
    OverlapAdd &ola = ola_;
    // What is final goes out unit by unit. At the predicted durations a unit
    // after this one starts at or after this one's cursor (when joined to it)
    // or at the middle of its own left target, which lies after this unit's:
    // no grain from here on reaches before the earlier of the two, less
    // reach_back(). (With the recorded durations the samples come at the end.)
    const size_t out_first = out.size();
    const int64_t length_at_durations = pos(t.end_time(n - 1));
    // The sentence's samples in one allocation (its length with the recorded
    // durations differs a little; the vector still grows if it must).
    out.reserve(out_first + static_cast<size_t>(std::max<int64_t>(length_at_durations, 0)));
    std::vector<int64_t> later_mid;  // the earliest target middle from target i on
    if (options_.durations) {
        later_mid.resize(n);
        for (size_t i = n; i-- > 0;)
            later_mid[i] = std::min(pos(t.mid_time(i)), i + 1 < n ? later_mid[i + 1] : length_at_durations);
    }
    auto hand_out = [&](int64_t from, size_t li) {
        if (later_mid.empty()) return;
        const int64_t floor = std::min({from, later_mid[li], length_at_durations}) - ola.reach_back();
        if (floor <= static_cast<int64_t>(out.size() - out_first)) return;
        ola.take_final_onto(out, static_cast<size_t>(floor));
        if (early) early(out.size() - out_first, static_cast<size_t>(length_at_durations));
    };
    // What comes before the first unit (its middle less a grain) goes out
    // before the contour is drawn.
    hand_out(length_at_durations, 0);

    Contour contour;
    contour.base_hz = voice_f0();
    contour.speech_from = t.is_pause(0) ? t.end_time(0) : 0.0;
    contour.speech_to = t.is_pause(n - 1) ? (n > 1 ? t.end_time(n - 2) : 0.0) : t.end_time(n - 1);
    const item *phrase = nullptr;
    // The paths asked of every vowel, split once: path_int and path_string
    // of "R:SylStructure.parent.stress" and "R:SylStructure.parent.parent.gpos".
    prepared_path stress_path, gpos_path;
    path_prepare(&stress_path, "R:SylStructure.parent.stress");
    path_prepare(&gpos_path, "R:SylStructure.parent.parent.gpos");
    auto primary_stress = [&](const item *seg) {
        val *v = prepared_path_value(&stress_path, seg);
        const int32_t stress = value_as_int(v);
        value_release(value_hold(v));
        return stress == 1;
    };
    auto in_content_word = [&](const item *seg) {
        return std::strcmp(value_as_string(prepared_path_value(&gpos_path, seg)), "content") == 0;
    };
    for (size_t i = 0; i < n; ++i) {
        const val *scale = item_feature(t.segs[i], "host_f0_scale");
        contour.scales.emplace_back(
            t.end_time(i), scale && scale->type == VT_FLOAT ? value_as_float(scale) : 1.0);
        if (t.is_pause(i)) continue;
        if (std::strcmp(t.targets[i].vc, "+") == 0 && primary_stress(t.segs[i]) &&
            in_content_word(t.segs[i]))
            contour.accents.push_back(t.mid_time(i));
        // path_item(segment, "R:SylStructure.parent.parent.R:Phrase.parent"), step by step.
        const item *p = item_parent(item_in_relation(
            item_parent(item_parent(item_in_relation(t.segs[i], "SylStructure"))), "Phrase"));
        if (!p) continue;
        if (!phrase || !item_same(p, phrase)) {
            const item *syl = phrase_last_syllable(p);
            const char *tone = syl && item_has_feature(syl, "endtone")
                                   ? item_feature_string(syl, "endtone")
                                   : nullptr;
            contour.tones.push_back({0.0, tone_semitones(tone)});
            phrase = p;
        }
        contour.tones.back().end = t.end_time(i);
    }
    contour.finish();
    const bool want_f0 = options_.f0;
    const F0Target f0 = [&](int64_t o) {
        return want_f0 ? contour.at(static_cast<double>(o) / rate) : 0.0;
    };

    int64_t cursor = 0;     // where the next unit's left half begins
    size_t covered_to = 0;  // targets before this one are covered up to their middle
    PlacedUnit last{};
    std::vector<int16_t> samples;
    std::vector<Piece> pieces;
    for (size_t c = 0; c < path.units.size(); ++c) {
        const size_t li = search.left_index[c];
        const uint32_t u = path.units[c];
        bool joined = c > 0 && search.columns[c].joined;
        if (!joined) {
            for (size_t i = (c == 0 ? 0 : covered_to); i < li; ++i)
                st.missing.push_back(std::string(targets[i].name) + "-" + targets[i + 1].name);
            const int64_t gap = pos(t.mid_time(li)) - (c == 0 ? 0 : pos(t.mid_time(covered_to)));
            cursor = options_.durations ? pos(t.mid_time(li)) : cursor + gap;
            ola.restart();
        }
        hand_out(cursor, li);
        // The unit's length: its samples come once the pieces show how far
        // the grains will read them.
        const int64_t size = static_cast<int64_t>(data_.unit(u).samples);
        const int64_t own0 = std::min<int64_t>(margin, size / 2), own1 = size - own0;
        const int64_t mid = std::clamp<int64_t>(data_.unit(u).middle, own0, own1);
        const bool left_pause = t.is_pause(li), right_pause = t.is_pause(li + 1);
        // Half-phone lengths: predicted (within the stretch bounds), or as recorded.
        auto half = [&](int64_t recorded, int64_t predicted, bool pause, double measure) {
            if (pause) return options_.durations ? predicted : pos(measure * 0.5);
            if (!options_.durations) return recorded;
            return std::clamp<int64_t>(predicted, std::llround(recorded * kMinStretch),
                                       std::llround(recorded * kMaxStretch));
        };
        const int64_t out_l =
            std::max<int64_t>(0, half(mid - own0, pos(t.end_time(li)) - cursor, left_pause,
                                      t.recs[li].measure));
        const int64_t out_r = std::max<int64_t>(
            0, half(own1 - mid, pos(t.mid_time(li + 1)) - (cursor + out_l), right_pause,
                    t.recs[li + 1].measure));
        pieces.clear();
        if (!left_pause && !right_pause) {
            pieces.push_back({cursor, cursor + out_l, double(own0), double(mid)});
            pieces.push_back({cursor + out_l, cursor + out_l + out_r, double(mid), double(own1)});
        } else if (!right_pause) {
            pieces.push_back({cursor + out_l, cursor + out_l + out_r, double(mid), double(own1)});
        } else if (!left_pause) {
            pieces.push_back({cursor, cursor + out_l, double(own0), double(mid)});
        }
        if (left_pause) {
            ola.restart();
            joined = false;
        }
        const std::span<const uint32_t> marks = data_.pitch_mark_span(u);
        const std::span<const uint8_t> voiced = data_.marks_voiced_span(u);
        SourceUnit su{nullptr, static_cast<size_t>(size), marks.data(),
                      voiced.size() == marks.size() && !voiced.empty() ? voiced.data() : nullptr,
                      marks.size()};
        // Read in place from the cache when it holds the unit: the grains
        // read nothing past the reach, so a unit held in part will do.
        const std::vector<int16_t> *held =
            unit_prefix(u, pieces.empty() ? 0 : ola.reach(su, pieces.back().src_end), samples);
        if (!held) {
            samples.assign(static_cast<size_t>(size), 0);
            ++st.undecodable;
            held = &samples;
        }
        su.samples = held->data();
        su.size = held->size();
        const PlacedUnit placed = ola.place(su, pieces, f0);
        if (tracing_) {
            TraceUnit tu;
            tu.unit = u;
            tu.diphone = std::string(targets[li].name) + "-" + targets[li + 1].name;
            tu.start = placed.any ? std::max<int64_t>(0, placed.first_grain_start) : cursor;
            tu.end = placed.any ? placed.last_grain_end + 1 : tu.start;
            tu.consecutive = joined && data_.consecutive(path.units[c - 1], u);
            if (joined && placed.any && last.any) {
                // The grains of the two units overlap from the first grain of
                // this one to the end of the last grain of the one before.
                const int64_t from = std::max<int64_t>(0, placed.first_grain_start);
                tu.fade = std::max<int64_t>(0, last.last_grain_end + 1 - from);
                tu.join = from + tu.fade / 2;
            }
            trace_.push_back(std::move(tu));
        }
        last = placed;
        if (right_pause) {
            ola.restart();
            last.any = false;
        }
        cursor += out_l + out_r;
        covered_to = li + 1;
    }
    if (path.units.empty()) {
        for (size_t i = 0; i + 1 < n; ++i)
            st.missing.push_back(std::string(targets[i].name) + "-" + targets[i + 1].name);
    } else {
        for (size_t i = covered_to; i + 1 < n; ++i)
            st.missing.push_back(std::string(targets[i].name) + "-" + targets[i + 1].name);
    }
    int64_t total = pos(t.end_time(n - 1));
    if (!options_.durations && !path.units.empty())
        total = cursor + pos(t.end_time(n - 1)) - pos(t.mid_time(covered_to));
    const size_t length = static_cast<size_t>(std::max<int64_t>(total, 0));
    ola.take_onto(out, length);
    st.samples = length;
}

// The plain joins: each unit runs from the middle of its left phone to the
// middle of its right one, as recorded; what no unit covers is silence of
// the predicted length.
void Synthesizer::place_plain(const Targets &t, const Search &search, std::vector<int16_t> &out,
                              SynthStats &st) {
    const SearchResult &path = last_path_;
    const auto &targets = t.targets;
    const auto &recs = t.recs;
    const int rate = sample_rate();
    auto mid_time = [&](size_t i) { return t.mid_time(i); };
    auto silence_between = [&](double from, double to) {
        return static_cast<size_t>(std::max(0.0, (to - from) * rate) + 0.5);
    };
    Concatenator cat({rate, 4.0, 6.0});
    size_t covered_to = 0;  // targets before this one are covered up to their middle
    double time_at = 0.0;
    std::vector<int16_t> samples;
    for (size_t c = 0; c < path.units.size(); ++c) {
        size_t li = search.left_index[c];
        if (c == 0 || !search.columns[c].joined) {
            double from = c == 0 ? 0.0 : mid_time(covered_to);
            for (size_t i = (c == 0 ? 0 : covered_to); i < li; ++i)
                st.missing.push_back(std::string(targets[i].name) + "-" + targets[i + 1].name);
            if (c == 0 && li == 0) {
                cat.append_silence(silence_between(0.0, mid_time(0)));
            } else {
                cat.append_silence(silence_between(from, mid_time(li)));
            }
        }
        uint32_t u = path.units[c];
        UnitAudio ua;
        // Only the unit's own span is joined: its right margin need not be decoded.
        const uint32_t own_end = data_.unit(u).samples >= 2 * data_.margin()
                                     ? data_.unit(u).samples - data_.margin()
                                     : data_.unit(u).samples;
        unit_audio(u, own_end, ua.samples, st);
        ua.pitch_marks = data_.pitch_marks(u);
        // The plain joins use only the unit's own span, not its margins.
        const uint32_t margin = data_.margin();
        if (margin > 0 && ua.samples.size() >= 2 * size_t{margin}) {
            ua.samples.erase(ua.samples.end() - margin, ua.samples.end());
            ua.samples.erase(ua.samples.begin(), ua.samples.begin() + margin);
            std::vector<uint32_t> kept;
            for (uint32_t m : ua.pitch_marks)
                if (m >= margin && m - margin < ua.samples.size()) kept.push_back(m - margin);
            ua.pitch_marks = std::move(kept);
        }
        ua.consecutive =
            c > 0 && search.columns[c].joined && data_.consecutive(path.units[c - 1], u);
        const bool traced_consecutive = ua.consecutive;
        // A pause is silence of its predicted length, whatever the recording
        // held: the unit's half of it is replaced.
        const uint32_t middle = std::min<uint32_t>(data_.unit(u).middle - std::min(margin, data_.unit(u).middle),
                                                   static_cast<uint32_t>(ua.samples.size()));
        const bool left_pause = t.is_pause(li);
        const bool right_pause = t.is_pause(li + 1);
        if (left_pause && !right_pause) {
            cat.append_silence(silence_between(0.0, recs[li].measure * 0.5));
            ua.samples.erase(ua.samples.begin(), ua.samples.begin() + middle);
            std::vector<uint32_t> kept;
            for (uint32_t m : ua.pitch_marks)
                if (m >= middle) kept.push_back(m - middle);
            ua.pitch_marks = std::move(kept);
            ua.consecutive = false;
        } else if (right_pause && !left_pause) {
            ua.samples.resize(middle);
            std::vector<uint32_t> kept;
            for (uint32_t m : ua.pitch_marks)
                if (m < middle) kept.push_back(m);
            ua.pitch_marks = std::move(kept);
        }
        if (left_pause && right_pause) {
            ua.samples.assign(silence_between(0.0, (recs[li].measure + recs[li + 1].measure) * 0.5),
                              0);
            ua.pitch_marks.clear();
        }
        const size_t len = ua.samples.size();
        const Placement placed = cat.append(ua);
        if (tracing_) {
            if (placed.prev_end >= 0 && !trace_.empty()) trace_.back().end = placed.prev_end;
            TraceUnit tu;
            tu.unit = u;
            tu.diphone = std::string(targets[li].name) + "-" + targets[li + 1].name;
            tu.start = placed.start;
            tu.end = static_cast<int64_t>(cat.total_samples());
            tu.join = placed.join;
            tu.consecutive = traced_consecutive;
            tu.fade = placed.fade;
            if (len == 0) tu.end = tu.start;
            trace_.push_back(std::move(tu));
        }
        if (right_pause && !left_pause)
            cat.append_silence(silence_between(0.0, recs[li + 1].measure * 0.5));
        covered_to = li + 1;
        time_at = mid_time(covered_to);
    }
    if (path.units.empty()) {
        for (size_t i = 0; i + 1 < targets.size(); ++i)
            st.missing.push_back(std::string(targets[i].name) + "-" + targets[i + 1].name);
        covered_to = 0;
        time_at = 0.0;
    } else {
        for (size_t i = covered_to; i + 1 < targets.size(); ++i)
            st.missing.push_back(std::string(targets[i].name) + "-" + targets[i + 1].name);
    }
    const double end = t.end_time(targets.size() - 1);
    cat.append_silence(silence_between(time_at, end));
    const auto &s = cat.samples();
    out.insert(out.end(), s.begin(), s.end());
    st.samples = s.size();
}

}  // namespace lumi_host
