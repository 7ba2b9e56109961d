/*
 * Reads unit records and index entries straight from the mapped sections of a loaded database, and
 * decodes units through the function slots that the database carries for its coding. A diphone
 * leads through the index to a run of consecutive section 4 records, and each record locates the
 * audio that UnitDecoder hands to a slot. section_extent works apart from this, from the file's
 * own table.
 */
#include "voxdb_reader.h"

#include <unistd.h>

#include <cstring>

#include "audio/audio.h"
#include "core/val.h"
#include "voxdb/voxdb.h"

using namespace lumi;

namespace lumi_tools {

// memcpy allows any alignment of at.
static uint32_t u32_at(const void *base, uint64_t at) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t *>(base) + at, 4);
    return v;
}

UnitInfo unit_info(const voxdb *db, uint32_t i) {
    // Records are 32 bytes, so number 3 starts at byte 96. The 64-bit product cannot wrap for
    // large i, and the last 8 bytes of a record are not read here.
    uint64_t at = 32ull * i;
    const void *s = db->section4;
    return UnitInfo{i,
                    u32_at(s, at),
                    u32_at(s, at + 4),
                    u32_at(s, at + 8),
                    u32_at(s, at + 12),
                    u32_at(s, at + 16),
                    u32_at(s, at + 20)};
}

// The division drops a partial record at the end: 100 bytes hold 3 units.
uint32_t unit_count(const voxdb *db, uint32_t section4_size) {
    return db->section4 ? section4_size / 32 : 0;
}

bool diphone_units(const voxdb *db, const std::string &diphone, std::vector<UnitInfo> *units) {
    units->clear();
    if (!db->index) return false;
    // The lookup takes a diphonedb, so a temporary one carries just the index and its count.
    diphonedb rec{};
    rec.index = db->index;
    rec.diphone_count = static_cast<int32_t>(db->diphone_count);
    int64_t i = diphone_index_find(&rec, diphone.c_str());
    if (i < 0) return false;
    const uint8_t *entry = diphone_index_entry(&rec, i);
    // An index entry is a 12-byte name, the number of its first unit and its unit count.
    uint32_t first = u32_at(entry, 12), count = u32_at(entry, 16);
    for (uint32_t k = 0; k < count; k++) units->push_back(unit_info(db, first + k));
    return true;
}

UnitDecoder::UnitDecoder(voxdb *db) {
    ctx_.db = db;
    // A coding without a set-up function needs no state and counts as ok.
    ok_ = !db->audio_init_func || db->audio_init_func(&ctx_) == 1;
    if (!ok_) ctx_.state = nullptr;
}

UnitDecoder::~UnitDecoder() {
    // A refused set-up is not followed by the free function.
    if (ok_ && ctx_.db->audio_free_func) ctx_.db->audio_free_func(&ctx_);
}

bool UnitDecoder::decode(const UnitInfo &u, std::vector<int16_t> *out, std::string *error) {
    out->clear();
    auto fail = [&](const std::string &m) {
        if (error) *error = m;
        return false;
    };
    if (!ok_) return fail("the audio set-up was refused");
    const voxdb *db = ctx_.db;
    // The sum is taken in 64 bits, since offset plus size could wrap in 32 and pass the check.
    if (static_cast<uint64_t>(u.offset) + u.size > db->mapping->length)
        return fail("the audio record lies outside the mapped file");
    const uint8_t *rec = static_cast<const uint8_t *>(db->mapping->start) + u.offset;
    // A slot that returns a track of frames is preferred; its frames are joined in order and the
    // track is freed here.
    if (db->audio_track_func) {
        track *t = db->audio_track_func(&ctx_, reinterpret_cast<const uint16_t *>(rec),
                                        static_cast<int32_t>(u.size));
        if (!t) return fail("the unit does not decode");
        for (int32_t i = 0; i < t->num_frames; i++)
            out->insert(out->end(), t->frames[i], t->frames[i] + track_frame_length(t, i));
        track_delete(t);
        return true;
    }
    if (db->audio_samples_func) {
        // The caller's buffer must have its full size beforehand, which comes from the unit record
        // and not from the audio.
        out->assign(u.samples, 0);
        int r = db->audio_samples_func(&ctx_, rec, u.size, 0, out->data(), u.samples);
        if (r != 0) return fail("the unit does not decode (result " + std::to_string(r) + ")");
        return true;
    }
    return fail("the coding has no decoder");
}

bool section_extent(const std::string &path, uint32_t id, uint32_t *offset, uint32_t *size) {
    voxdb_header h;
    voxdb_section *table = nullptr;
    int count = 0;
    int fd = voxdb_read_header(path.c_str(), &h, &table, &count);
    if (fd < 0) return false;
    bool found = false;
    // An entry with offset 0 counts as absent. The loop runs on after a match, so the last of
    // several entries with the same id wins.
    for (int i = 0; i < count; i++)
        if (table[i].id == id && table[i].offset != 0) {
            *offset = table[i].offset;
            *size = table[i].size;
            found = true;
        }
    mem_free(table);
    ::close(fd);
    return found;
}

}  // namespace lumi_tools
