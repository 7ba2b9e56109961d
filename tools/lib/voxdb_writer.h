// Writes voice database files: header ("CDXV" or "DDXV"), section table,
// unit audio records, the sorted diphone index and unit records, and any
// other sections given as byte blobs. Used by the tests and the voice builder.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lumi/voxdb.h"

namespace lumi_tools {

// The header checksum of databases this project writes; the first number of
// the voice's "checksum" list.
constexpr int32_t kLumiChecksum = 1340036401;

// One unit of a diphone: its coded audio record and the unit record fields
// that the host reads (the writer fills in the record's offset and size).
struct VoxdbUnit {
    std::vector<uint8_t> audio;
    uint32_t samples = 0;  // sample count at the database rate
    uint32_t middle = 0;   // sample offset of the phone boundary
    uint32_t recording = 0;
    uint32_t position = 0;
    uint32_t first_pitchmark = 0;
    uint16_t pitchmarks = 0;
};

class VoxdbWriter {
   public:
    bool ddxv = true;  // false: "CDXV", sections 1 to 7 only
    std::string name = "vox_is_lumi";
    int32_t sample_rate = 16000;
    int32_t coding = 2;
    int32_t checksum = kLumiChecksum;

    // A section's bytes. Sections 3, 4 and 7 are generated from the diphones
    // (and directory entries) unless set here.
    void set_section(uint32_t id, std::vector<uint8_t> bytes);
    // A zero-filled section of size bytes, written sparse.
    void set_zero_section(uint32_t id, uint64_t size);
    void remove_section(uint32_t id);
    // A diphone "left-right" and its units (names of up to 11 bytes).
    void add_diphone(const std::string &name, std::vector<VoxdbUnit> units);
    // A named entry of the section 7 directory after "content".
    void add_directory_entry(const std::string &name, std::array<uint32_t, 6> values);
    // "DDXV": extra table entries written as given, after the real ones.
    void add_table_entry(voxdb_section entry);

    // The whole file. Empty with *error set when the content is not valid.
    std::vector<uint8_t> build(std::string *error = nullptr) const;
    // Writes the file (zero sections sparse); false with *error on failure.
    bool write(const std::string &path, std::string *error = nullptr) const;

   private:
    struct Section {
        std::vector<uint8_t> bytes;
        uint64_t zero_size = 0;  // when bytes is empty
    };
    struct Layout;
    bool lay_out(Layout *out, std::string *error) const;

    std::map<uint32_t, Section> sections_;
    std::vector<uint32_t> removed_;  // ids written with no table entry at all
    std::map<std::string, std::vector<VoxdbUnit>> diphones_;
    std::vector<std::pair<std::string, std::array<uint32_t, 6>>> directory_;
    std::vector<voxdb_section> extra_entries_;
};

// Unit audio records of the framed codings: the unit frame table (frame
// ends in samples) followed by the raw samples (coding 2), or by 4 unread
// bytes and u16-length packets (coding 8).
std::vector<uint8_t> raw_unit_record(const std::vector<uint16_t> &frame_ends,
                                     const std::vector<int16_t> &samples);
std::vector<uint8_t> vorbis_unit_record(const std::vector<uint16_t> &frame_ends,
                                        const std::vector<std::vector<uint8_t>> &packets);
// Coding 12 data: one length byte per packet, each packet masked with the
// checksum as key. Packets must be at most 255 bytes.
std::vector<uint8_t> masked_vorbis_unit_data(const std::vector<std::vector<uint8_t>> &packets,
                                             int32_t checksum);
// The set-up section: three u16-length packets, masked as one buffer when
// masked is set.
std::vector<uint8_t> vorbis_setup_blob(const std::vector<std::vector<uint8_t>> &headers,
                                       bool masked, int32_t checksum);

// Little-endian appenders shared by the writers.
void put_u16(std::vector<uint8_t> &b, uint16_t v);
void put_u32(std::vector<uint8_t> &b, uint32_t v);

}  // namespace lumi_tools
