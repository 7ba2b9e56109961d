// What the Vorbis-coded units of a database (codings 8 and 12) hold: their
// packets and the block size of each, which decides most of the decoding
// cost (a short block costs the decoder more per sample than a long one).
// For lumi db info.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "lumi/voxdb.h"

namespace lumi_tools {

struct VorbisDatabaseReport {
    bool ok = false;  // the set-up headers were read
    size_t units = 0, bad_units = 0;  // bad: a packet runs past the record
    size_t packets = 0;
    std::map<long, size_t> blocks;  // packets by block size (samples); -1: not an audio packet
    uint64_t audio_bytes = 0;
    double unit_seconds = 0;  // of unit audio (the records' sample counts)
};

// Totals over every unit of an opened database of coding 8 or 12 (masked).
VorbisDatabaseReport vorbis_database_report(const voxdb *db, uint32_t units, bool masked);

}  // namespace lumi_tools
