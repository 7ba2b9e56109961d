// What a SILK-coded unit record (coding 14) holds: its packets and frames,
// and whether every frame decodes. For lumi db info and db check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lumi/voxdb.h"

namespace lumi_tools {

struct SilkUnitReport {
    bool ok = true;      // every packet splits and every frame decodes
    std::string why;     // why not
    size_t packets = 0;
    size_t frames = 0;   // frames decoded
    int max_frames = 0;  // most frames in one packet
    size_t samples = 0;  // samples the frames give at the database's output rate
};

// Reads the record of nbytes at data, unmasking with key, as the unit
// decoder of a database at sample_rate does.
SilkUnitReport silk_unit_report(const uint8_t *data, uint32_t nbytes, int sample_rate,
                                int32_t key);

// Totals over every unit of an opened coding-14 database.
struct SilkDatabaseReport {
    size_t units = 0, bad_units = 0;
    size_t packets = 0, frames = 0;
    int max_frames = 0;
    uint64_t audio_bytes = 0;
    double seconds = 0;       // of decoded frames
    double unit_seconds = 0;  // of unit audio (the records' sample counts)
};
SilkDatabaseReport silk_database_report(const voxdb *db, uint32_t units);

}  // namespace lumi_tools
