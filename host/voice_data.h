// The reference host's view of a registered voice's database: phones, units,
// their target features, join features, pitch marks and audio.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/targets.h"
#include "host/voice_layout.h"
#include "lumi/core.h"
#include "lumi/voxdb.h"

namespace lumi_host {

// Longest unit the host takes, in seconds of audio at the database's rate:
// a diphone runs from the middle of one phone to the middle of the next, so
// anything near this is a damaged record, not a recording.
constexpr double kMaxUnitSeconds = 5.0;

// Most floats per unit edge in the join features.
constexpr uint32_t kMaxJoinDims = 1024;

// How open() tells of faulty units.
enum class FaultReport { kPrint, kSilent };

// n records of T in the mapped file, read in place when the section's
// address suits T's alignment, otherwise from a copy (so no field is ever read
// at a misaligned address, whatever the section offsets).
template <typename T>
class MappedTable {
public:
    void assign(const void *from, uint64_t n) {
        copy_.clear();
        size_ = n;
        if (n == 0 || reinterpret_cast<uintptr_t>(from) % alignof(T) == 0) {
            data_ = static_cast<const T *>(from);
            return;
        }
        copy_.resize(n);
        std::memcpy(copy_.data(), from, n * sizeof(T));
        data_ = copy_.data();
    }
    void clear() { assign(nullptr, 0); }
    const T *data() const { return data_; }
    const T &operator[](uint64_t i) const { return data_[i]; }
    uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool copied() const { return !copy_.empty(); }

private:
    const T *data_ = nullptr;
    uint64_t size_ = 0;
    std::vector<T> copy_;
};

// The host never trusts the mapped file: open() reads every table in place
// where its offset suits the records' alignment and from a copy where it does
// not, and checks every unit against the mapping and against the other
// tables. A unit that fails is reported once, at open (up to
// kReportedFaults of them on standard error, then a count), and is never a
// candidate: the host treats it as missing. The pages of unit audio that the
// checks read are given back as the checks go, so an open voice keeps
// resident only what a text touches.
class VoiceData {
public:
    static constexpr uint32_t kReportedFaults = 10;

    // Reads the host sections of the voice's "diphonedb"; false with a
    // message when they are missing or do not fit in the mapped file.
    bool open(const voice *v, std::string &error, FaultReport report = FaultReport::kPrint);

    const diphonedb *db() const { return db_; }
    int sample_rate() const { return db_ ? db_->db->sample_rate : 0; }
    int coding() const;
    uint32_t unit_count() const { return open_ ? info_.unit_count : 0; }
    const VoiceInfo &info() const { return info_; }
    const PhoneTable &phones() const { return phones_; }

    // The units of a diphone index entry (a pointer the graph holds).
    bool units_of(const void *index_entry, uint32_t &first, uint32_t &count) const;
    // Whether unit u passed every check; what is wrong with it when not.
    bool unit_ok(uint32_t u) const { return u < sound_.size() && sound_[u]; }
    const std::string &unit_fault(uint32_t u) const;
    uint32_t faulty_units() const { return static_cast<uint32_t>(faults_.size()); }
    // The largest sample count a unit may have at this database's rate.
    uint32_t max_unit_samples() const;
    const UnitRecord &unit(uint32_t u) const { return units_[u]; }
    const UnitTargets &targets(uint32_t u) const { return targets_[u]; }
    // Join features of a unit's left (edge 0) or right (edge 1) side.
    const float *edge(uint32_t u, int side) const {
        return joins_.data() + (uint64_t{u} * 2 + static_cast<uint64_t>(side)) * info_.join_dims;
    }
    // log2 of the edge's f0, NaN when unvoiced (computed once at open).
    float edge_log_f0(uint32_t u, int side) const { return log_f0_[uint64_t{u} * 2 + static_cast<uint64_t>(side)]; }
    int join_dims() const { return open_ ? static_cast<int>(info_.join_dims) : 0; }
    std::vector<uint32_t> pitch_marks(uint32_t u) const;
    // The same read in place (empty for a unit out of range).
    std::span<const uint32_t> pitch_mark_span(uint32_t u) const;
    // Samples of recording kept before and after every unit's own span (the
    // "margin" directory entry; 0 in databases without one): a unit's own
    // audio is samples margin() to unit(u).samples - margin() of its record.
    uint32_t margin() const { return margin_; }
    // Per pitch mark of the unit, 1 where the recording is voiced; empty when
    // the database does not say.
    std::vector<uint8_t> marks_voiced(uint32_t u) const;
    // The same read in place.
    std::span<const uint8_t> marks_voiced_span(uint32_t u) const;
    // The unit's audio record in the mapped file.
    const uint8_t *audio(uint32_t u) const;

    // Asks the processor to bring what a join reads of unit u (its record,
    // edges and their f0) into the cache; changes nothing.
    void touch_unit(uint32_t u) const {
        __builtin_prefetch(&units_[u]);
        __builtin_prefetch(&log_f0_[uint64_t{u} * 2]);
        const char *e = reinterpret_cast<const char *>(edge(u, 0));
        const size_t bytes = 2 * size_t{info_.join_dims} * sizeof(float);
        for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(e + at);
        __builtin_prefetch(e + bytes - 1);
    }

    // Two units follow each other in their recording.
    bool consecutive(uint32_t a, uint32_t b) const {
        return units_[a].recording == units_[b].recording && units_[b].position == units_[a].position + 1;
    }

private:
    bool inside(const void *p, uint64_t bytes) const;
    // "" when the unit is sound; `record`, when not null, holds the unit's
    // audio record as read from the file (else it is read in the mapping).
    std::string check_unit(uint32_t u, const uint8_t *record) const;
    void check_units(FaultReport report);       // every unit, with the warnings
    struct SoundCheck;

    const diphonedb *db_ = nullptr;
    bool open_ = false;  // open() succeeded
    VoiceInfo info_{};   // a copy of section 1's fixed part
    MappedTable<UnitRecord> units_;
    MappedTable<UnitTargets> targets_;
    MappedTable<float> joins_;
    MappedTable<uint32_t> marks_;
    uint64_t mark_count_ = 0;
    std::vector<uint8_t> sound_;  // per unit, 1 when it passed every check
    std::vector<std::pair<uint32_t, std::string>> faults_;  // the faulty units, in order
    uint32_t margin_ = 0;
    MappedTable<uint8_t> voiced_;  // one byte per pitch mark, or empty
    PhoneTable phones_;
    std::vector<float> log_f0_;
};

}  // namespace lumi_host
