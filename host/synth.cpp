#include "host/synth.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/utterance.h"
#include "core/val.h"
#include "host/join_cost.h"
#include "host/unit_search.h"
#include "lumi/unitsel.h"
#include "voice_is_lumi.h"

namespace lumi_host {

namespace {

constexpr int32_t kBoundaryDistance = 10;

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
    missing.insert(missing.end(), o.missing.begin(), o.missing.end());
    undecodable += o.undecodable;
    analysis_seconds += o.analysis_seconds;
    search_seconds += o.search_seconds;
    audio_seconds += o.audio_seconds;
    samples += o.samples;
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

    const uint32_t n = data_.unit_count();
    unit_left_.resize(n);
    unit_right_.resize(n);
    for (uint32_t u = 0; u < n; ++u) {
        fill_target(unit_left_[u], data_.targets(u).left, data_.phones());
        fill_target(unit_right_[u], data_.targets(u).right, data_.phones());
    }

    ctx_.db = data_.db()->db;
    if (ctx_.db->audio_init_func && !ctx_.db->audio_init_func(&ctx_)) {
        error = "the database's audio decoder could not be set up";
        return false;
    }
    ctx_ready_ = true;
    return true;
}

bool Synthesizer::decode_unit(uint32_t u, std::vector<int16_t> &samples) {
    if (!data_.unit_ok(u)) return false;  // a faulty unit is never decoded
    const UnitRecord &r = data_.unit(u);
    const voxdb *db = ctx_.db;
    samples.clear();
    if (db->audio_samples_func) {
        samples.assign(r.samples, 0);
        return db->audio_samples_func(&ctx_, data_.audio(u), r.audio_bytes, 0, samples.data(),
                                      r.samples) == 0;
    }
    if (!db->audio_track_func) return false;
    if (!frame_table_fits(data_.audio(u), r.audio_bytes, data_.coding() == 2)) return false;
    track *t = db->audio_track_func(&ctx_, reinterpret_cast<const uint16_t *>(data_.audio(u)),
                                    static_cast<int32_t>(r.audio_bytes));
    if (!t) return false;
    int32_t start = 0;
    for (int32_t f = 0; f < t->num_frames; ++f) {
        samples.insert(samples.end(), t->frames[f], t->frames[f] + (t->frame_ends[f] - start));
        start = t->frame_ends[f];
    }
    value_release(make_typed_value(VT_TRACK, t));
    samples.resize(r.samples, 0);
    return true;
}

bool Synthesizer::synthesize(utterance *utt, std::vector<int16_t> &out, SynthStats &stats) {
    auto t0 = Clock::now();
    SynthStats st;
    last_path_ = {};
    // Target records, one per segment.
    std::vector<item *> segs;
    for (item *s = utterance_relation(utt, "Segment")->head; s; s = item_next(s)) segs.push_back(s);
    std::vector<PhoneRecord> recs;
    const SegmentRecorder recorder(utt);
    std::vector<phone_target> targets(segs.size());
    for (size_t i = 0; i < segs.size(); ++i) {
        recs.push_back(recorder.record(segs[i], PhoneTable::lookup, &target_phones_));
        fill_target(targets[i], recs.back(), target_phones_);
        set_target_index(targets[i], static_cast<uint32_t>(i));
    }
    st.targets = targets.size();
    if (targets.empty()) {
        stats.add(st);
        return true;
    }

    const val *gf = featureset_get(voice_->features, "diphone_graph_func");
    auto build = reinterpret_cast<diphone_graph_builder>(gf ? gf->v.p : nullptr);
    if (!build) return false;
    diphone_graph *g = build(voice_, targets.data(), static_cast<int32_t>(targets.size()));
    st.analysis_seconds = since(t0);

    // Candidates of every node, scored with the graph's target cost.
    auto t1 = Clock::now();
    std::vector<SearchColumn> columns;
    std::vector<uint32_t> left_index;  // target index of each node's left phone
    std::vector<const join_cost_object *> objects;
    for (int32_t k = 0; k < g->num_nodes; ++k) {
        const graph_node &node = g->nodes[k];
        if (node.boundary_mark) ++st.boundary_marks;
        uint32_t first = 0, count = 0;
        if (!data_.units_of(node.index_entry, first, count)) continue;
        SearchColumn col;
        for (uint32_t u = first; u < first + count; ++u)
            if (data_.unit_ok(u))  // a faulty unit counts as missing
                col.candidates.push_back(
                    {u, g->target_cost(&unit_left_[u], &unit_right_[u], &node.left, &node.right)});
        if (col.candidates.empty()) continue;  // every unit faulty: the diphone is missing
        uint32_t li = target_index(node.left);
        col.joined = !left_index.empty() && left_index.back() + 1 == li;
        left_index.push_back(li);
        objects.push_back(static_cast<const join_cost_object *>(node.join_cost));
        columns.push_back(std::move(col));
    }
    st.nodes = columns.size();
    const int dims = data_.join_dims();
    auto cost = [&](size_t c, uint32_t a, uint32_t b) -> int32_t {
        if (data_.consecutive(a, b)) return 0;
        return join_cost(objects[c - 1], data_.edge(a, 1), data_.edge(b, 0), dims,
                         data_.edge_log_f0(a, 1), data_.edge_log_f0(b, 0));
    };
    // The beam is read for every utterance, so a host may change it at any time.
    const val *beam = featureset_get(voice_->features, "viterbi_beam");
    last_path_ =
        viterbi_search(columns, beam && beam->type == VT_INT ? value_as_int(beam) : 50, cost);
    const SearchResult &path = last_path_;
    st.joins = path.joins;
    st.join_cost = path.join_cost;
    for (size_t c = 1; c < path.units.size(); ++c)
        if (columns[c].joined && data_.consecutive(path.units[c - 1], path.units[c]))
            ++st.consecutive_joins;
    st.search_seconds = since(t1);
    mem_free(g->nodes);
    mem_free(g);

    // Audio: each unit runs from the middle of its left phone to the middle
    // of its right one; what no unit covers is silence of the predicted length.
    auto t2 = Clock::now();
    const int rate = sample_rate();
    auto mid_time = [&](size_t i) {  // middle of target i, in seconds
        return (recs[i].measure * 0.5) + (i == 0 ? 0.0 : item_feature_float(segs[i - 1], "end"));
    };
    auto silence_between = [&](double from, double to) {
        return static_cast<size_t>(std::max(0.0, (to - from) * rate) + 0.5);
    };
    Concatenator cat({rate, 4.0, 6.0});
    size_t covered_to = 0;  // targets before this one are covered up to their middle
    double time_at = 0.0;
    std::vector<int16_t> samples;
    for (size_t c = 0; c < path.units.size(); ++c) {
        size_t li = left_index[c];
        if (c == 0 || !columns[c].joined) {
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
        if (!decode_unit(u, ua.samples)) {
            ua.samples.assign(data_.unit(u).samples, 0);
            ++st.undecodable;
        }
        ua.pitch_marks = data_.pitch_marks(u);
        ua.consecutive = c > 0 && columns[c].joined && data_.consecutive(path.units[c - 1], u);
        // A pause is silence of its predicted length, whatever the recording
        // held: the unit's half of it is replaced.
        const uint32_t middle =
            std::min<uint32_t>(data_.unit(u).middle, static_cast<uint32_t>(ua.samples.size()));
        const bool left_pause = std::strcmp(targets[li].name, "pau") == 0;
        const bool right_pause =
            li + 1 < targets.size() && std::strcmp(targets[li + 1].name, "pau") == 0;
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
        cat.append(ua);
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
    const double end = item_feature_float(segs.back(), "end");
    cat.append_silence(silence_between(time_at, end));
    const auto &s = cat.samples();
    out.insert(out.end(), s.begin(), s.end());
    st.samples = s.size();
    st.audio_seconds = since(t2);
    stats.add(st);
    return true;
}

}  // namespace lumi_host
