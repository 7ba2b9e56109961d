// The reference host's view of a registered voice's database: phones, units,
// their target features, join features, pitch marks and audio.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/targets.h"
#include "host/voice_layout.h"
#include "lumi/core.h"
#include "lumi/voxdb.h"

namespace lumi_host {

class VoiceData {
public:
    // Reads the host sections of the voice's "diphonedb"; false with a
    // message when they are missing or do not fit in the mapped file.
    bool open(const voice *v, std::string &error);

    const diphonedb *db() const { return db_; }
    int sample_rate() const { return db_ ? db_->db->sample_rate : 0; }
    int coding() const;
    uint32_t unit_count() const { return info_ ? info_->unit_count : 0; }
    const VoiceInfo &info() const { return *info_; }
    const PhoneTable &phones() const { return phones_; }

    // The units of a diphone index entry (a pointer the graph holds).
    bool units_of(const void *index_entry, uint32_t &first, uint32_t &count) const;
    const UnitRecord &unit(uint32_t u) const { return units_[u]; }
    const UnitTargets &targets(uint32_t u) const { return targets_[u]; }
    // Join features of a unit's left (edge 0) or right (edge 1) side.
    const float *edge(uint32_t u, int side) const;
    // log2 of the edge's f0, NaN when unvoiced (computed once at open).
    float edge_log_f0(uint32_t u, int side) const { return log_f0_[uint64_t{u} * 2 + static_cast<uint64_t>(side)]; }
    int join_dims() const { return info_ ? static_cast<int>(info_->join_dims) : 0; }
    std::vector<uint32_t> pitch_marks(uint32_t u) const;
    // Samples of recording kept before and after every unit's own span (the
    // "margin" directory entry; 0 in databases without one): a unit's own
    // audio is samples margin() to unit(u).samples - margin() of its record.
    uint32_t margin() const { return margin_; }
    // Per pitch mark of the unit, 1 where the recording is voiced; empty when
    // the database does not say.
    std::vector<uint8_t> marks_voiced(uint32_t u) const;
    // The unit's audio record in the mapped file.
    const uint8_t *audio(uint32_t u) const;

    // Two units follow each other in their recording.
    bool consecutive(uint32_t a, uint32_t b) const {
        return units_[a].recording == units_[b].recording && units_[b].position == units_[a].position + 1;
    }

private:
    bool inside(const void *p, uint64_t bytes) const;

    const diphonedb *db_ = nullptr;
    const VoiceInfo *info_ = nullptr;
    const UnitRecord *units_ = nullptr;
    const UnitTargets *targets_ = nullptr;
    const float *joins_ = nullptr;
    const uint32_t *marks_ = nullptr;
    uint64_t mark_count_ = 0;
    uint32_t margin_ = 0;
    const uint8_t *voiced_ = nullptr;  // one byte per pitch mark, or null
    PhoneTable phones_;
    std::vector<float> log_f0_;
};

}  // namespace lumi_host
