// The host's sections of the voice database: what the voice builder writes and
// the reference host reads (docs/voice_database.md has the byte tables).
#pragma once

#include <cstdint>

#include "host/target_features.h"

namespace lumi_host {

constexpr uint32_t kLayoutVersion = 1;
constexpr int kPhoneNameBytes = 8;
constexpr int kIndexNameBytes = 12;

// Section 1, followed by phone_count names of kPhoneNameBytes each.
struct VoiceInfo {
    char magic[4];     // "LUMI"
    uint32_t version;  // kLayoutVersion
    uint32_t unit_count;
    uint32_t recording_count;
    uint32_t phone_count;
    uint32_t join_dims;          // floats per unit edge in section 6
    uint32_t unit_record_bytes;  // sizeof(UnitRecord)
    uint32_t unit_target_bytes;  // sizeof(UnitTargets)
    float audio_seconds;
    uint8_t zero[28];
};
static_assert(sizeof(VoiceInfo) == 64);

// The bytes of a diphone index entry (section 3).
struct IndexEntry {
    char name[kIndexNameBytes];
    uint32_t first_unit;
    uint32_t unit_count;
};
static_assert(sizeof(IndexEntry) == 20);

// Section 4, one per unit.
struct UnitRecord {
    uint32_t audio_offset;  // from the start of the file
    uint32_t audio_bytes;
    uint32_t samples;
    uint32_t middle;  // the phone boundary, samples from the unit start
    uint32_t recording;
    uint32_t position;    // spans phones position and position + 1 of the recording
    uint32_t first_mark;  // index into the pitch-mark array
    uint16_t mark_count;
    uint16_t zero;
};
static_assert(sizeof(UnitRecord) == 32);

// Section 5, one per unit.
struct UnitTargets {
    PhoneRecord left, right;
};
static_assert(sizeof(UnitTargets) == 64);

// Section 7 entries.
struct DirectoryEntry {
    char name[8];
    uint32_t values[6];
};
static_assert(sizeof(DirectoryEntry) == 32);

}  // namespace lumi_host
