#include "host/voice_data.h"

#include <cstring>

#include "core/val.h"
#include "host/join_cost.h"
#include "lumi/unitsel.h"

namespace lumi_host {

namespace {

const DirectoryEntry *directory_entry(const diphonedb *db, const char *name) {
    const auto *dir = static_cast<const DirectoryEntry *>(db->directory);
    for (uint64_t i = 0; dir && i < db->directory_count; ++i)
        if (std::strncmp(dir[i].name, name, sizeof dir[i].name) == 0) return &dir[i];
    return nullptr;
}

}  // namespace

bool VoiceData::inside(const void *p, uint64_t bytes) const {
    const auto *base = static_cast<const uint8_t *>(db_->db->mapping->start);
    const auto *q = static_cast<const uint8_t *>(p);
    const uint64_t length = db_->db->mapping->length;
    return q >= base && static_cast<uint64_t>(q - base) <= length &&
           bytes <= length - static_cast<uint64_t>(q - base);
}

int VoiceData::coding() const {
    if (!db_) return 0;
    const auto *header = static_cast<const voxdb_header *>(db_->db->mapping->start);
    return header->coding;
}

bool VoiceData::open(const voice *v, std::string &error) {
    const val *d = featureset_get(v ? v->features : nullptr, "diphonedb");
    if (!d || d->type != VT_DIPHONEDB || !d->v.p) {
        error = "the voice has no database";
        return false;
    }
    db_ = static_cast<const diphonedb *>(d->v.p);
    const voxdb *vdb = db_->db;
    info_ = static_cast<const VoiceInfo *>(vdb->info);
    if (!info_ || vdb->info_size < sizeof(VoiceInfo) || std::memcmp(info_->magic, "LUMI", 4) != 0 ||
        info_->version != kLayoutVersion) {
        error = "the database has no voice information the host can read";
        return false;
    }
    const uint64_t n = info_->unit_count;
    if (info_->unit_record_bytes != sizeof(UnitRecord) ||
        info_->unit_target_bytes != sizeof(UnitTargets) ||
        vdb->info_size < sizeof(VoiceInfo) + uint64_t{info_->phone_count} * kPhoneNameBytes) {
        error = "the database's voice information does not match this host";
        return false;
    }
    std::vector<std::string> names;
    const char *table = reinterpret_cast<const char *>(info_ + 1);
    for (uint32_t p = 0; p < info_->phone_count; ++p)
        names.emplace_back(table + p * kPhoneNameBytes,
                           strnlen(table + p * kPhoneNameBytes, kPhoneNameBytes));
    const val *ps = featureset_get(v->features, "phoneset");
    phones_ = PhoneTable(
        ps && ps->type == VT_PHONESET ? static_cast<const phoneset *>(ps->v.p) : nullptr, names);

    units_ = static_cast<const UnitRecord *>(db_->section4);
    targets_ = static_cast<const UnitTargets *>(db_->section5);
    const DirectoryEntry *jf = directory_entry(db_, "joinfeat");
    const DirectoryEntry *pm = directory_entry(db_, "pmarks");
    if (!jf || !pm || jf->values[1] != info_->join_dims) {
        error = "the database's directory lacks its join features or pitch marks";
        return false;
    }
    const auto *s6 = static_cast<const uint8_t *>(db_->section6);
    joins_ = reinterpret_cast<const float *>(s6 + jf->values[0]);
    marks_ = reinterpret_cast<const uint32_t *>(s6 + pm->values[0]);
    mark_count_ = pm->values[1];
    if (!inside(units_, n * sizeof(UnitRecord)) || !inside(targets_, n * sizeof(UnitTargets)) ||
        !inside(joins_, n * 2 * info_->join_dims * sizeof(float)) ||
        !inside(marks_, mark_count_ * sizeof(uint32_t))) {
        error = "the database's unit tables do not fit in the file";
        return false;
    }
    if (const DirectoryEntry *mg = directory_entry(db_, "margin")) {
        margin_ = mg->values[0];
        voiced_ = s6 + mg->values[1];
        if (mg->values[2] != mark_count_ || !inside(voiced_, mark_count_)) {
            error = "the database's margin entry does not fit its pitch marks";
            return false;
        }
    }
    for (uint64_t u = 0; u < n; ++u) {
        const UnitRecord &r = units_[u];
        const auto *base = static_cast<const uint8_t *>(vdb->mapping->start);
        if (!inside(base + r.audio_offset, r.audio_bytes) ||
            uint64_t{r.first_mark} + r.mark_count > mark_count_ || r.middle > r.samples ||
            uint64_t{margin_} * 2 > r.samples) {
            error = "unit " + std::to_string(u) + " lies outside the file";
            return false;
        }
    }
    log_f0_.resize(n * 2);
    for (uint64_t u = 0; u < n; ++u)
        for (int side = 0; side < 2; ++side)
            log_f0_[u * 2 + static_cast<uint64_t>(side)] =
                lumi_host::edge_log_f0(edge(static_cast<uint32_t>(u), side));
    return true;
}

bool VoiceData::units_of(const void *index_entry, uint32_t &first, uint32_t &count) const {
    if (!index_entry) return false;
    const auto *e = static_cast<const IndexEntry *>(index_entry);
    if (uint64_t{e->first_unit} + e->unit_count > unit_count() || e->unit_count == 0) return false;
    first = e->first_unit;
    count = e->unit_count;
    return true;
}

const float *VoiceData::edge(uint32_t u, int side) const {
    return joins_ + (uint64_t{u} * 2 + static_cast<uint64_t>(side)) * info_->join_dims;
}

std::vector<uint32_t> VoiceData::pitch_marks(uint32_t u) const {
    const UnitRecord &r = units_[u];
    return std::vector<uint32_t>(marks_ + r.first_mark, marks_ + r.first_mark + r.mark_count);
}

std::vector<uint8_t> VoiceData::marks_voiced(uint32_t u) const {
    if (!voiced_) return {};
    const UnitRecord &r = units_[u];
    return std::vector<uint8_t>(voiced_ + r.first_mark, voiced_ + r.first_mark + r.mark_count);
}

const uint8_t *VoiceData::audio(uint32_t u) const {
    return static_cast<const uint8_t *>(db_->db->mapping->start) + units_[u].audio_offset;
}

}  // namespace lumi_host
