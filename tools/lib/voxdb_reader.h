// Reading a loaded voice database the way the host does: index entries,
// unit records and the decoded audio of a unit through the database's slots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumi/voxdb.h"

namespace lumi_tools {

// A unit record of section 4.
struct UnitInfo {
    uint32_t number;  // index into section 4
    uint32_t offset, size, samples, middle, recording, position;
};

// Section 4 record number i (no bounds check: see unit_count).
UnitInfo unit_info(const voxdb *db, uint32_t i);
// Number of whole unit records that section 4 holds (0 when it is absent).
uint32_t unit_count(const voxdb *db, uint32_t section4_size);

// The units of a diphone, found through the index; false when absent.
bool diphone_units(const voxdb *db, const std::string &diphone, std::vector<UnitInfo> *units);

// A decoder context with its state set up for db's coding; ok false when
// the coding's set-up refuses the database.
class UnitDecoder {
   public:
    explicit UnitDecoder(voxdb *db);
    ~UnitDecoder();
    UnitDecoder(const UnitDecoder &) = delete;
    UnitDecoder &operator=(const UnitDecoder &) = delete;
    bool ok() const { return ok_; }
    // Decodes a unit's audio record; false (with a reason) on failure.
    bool decode(const UnitInfo &u, std::vector<int16_t> *out, std::string *error = nullptr);
    unit_audio_context *context() { return &ctx_; }

   private:
    unit_audio_context ctx_{};
    bool ok_ = false;
};

// Where section id lies according to the file's table: false when absent.
bool section_extent(const std::string &path, uint32_t id, uint32_t *offset, uint32_t *size);

}  // namespace lumi_tools
