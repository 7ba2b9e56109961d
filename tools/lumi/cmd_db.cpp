// lumi db info FILE / lumi db check FILE / lumi db unit FILE DIPHONE [N] -o OUT.wav
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "command.h"
#include "core/val.h"
#include "host/voice_data.h"
#include "host/voice_layout.h"
#include "plugin/voice.h"
#include "recording.h"
#include "silk_unit_report.h"
#include "vorbis_unit_report.h"
#include "voice_is_lumi.h"
#include "voxdb/voxdb.h"
#include "voxdb_reader.h"

using namespace lumi;

using namespace lumi_cli;
using lumi_tools::UnitInfo;

namespace {

// Implements the three "lumi db" subcommands on voice database files. The info command reads the
// header and section table first, then maps the file for the figures that need its contents,
// carrying the section sizes over from the table. The check command loads the file through
// register_voice; when that fails, refusal_reason repeats the tests on the raw file to put the
// cause into words, and otherwise the index, unit records and unit audio are gone through in turn,
// adding to one fault count. The unit command decodes a diphone's units into one WAV file. Unit
// decoders sit in inner blocks so that they end before the voice or database they read from.
const char *coding_name(int32_t c) {
    switch (c) {
        case AUDIO_CODING_RAW:
            return "raw 16-bit";
        case AUDIO_CODING_VORBIS:
            return "Vorbis";
        case AUDIO_CODING_MASKED_VORBIS:
            return "masked Vorbis";
        case AUDIO_CODING_MASKED_SILK:
            return "masked SILK";
        default:
            return "unknown";
    }
}

// The table is indexed by section id, so its order is fixed: slot 0 is an empty placeholder and
// ids 1 to 11 follow. A new section needs both a string here and a higher bound in the test below.
const char *section_name(uint32_t id) {
    static const char *names[] = {"",
                                  "voice information",
                                  "audio set-up",
                                  "diphone index",
                                  "unit records",
                                  "unit target features",
                                  "join features, pitch marks",
                                  "directory",
                                  "duration tree strings",
                                  "duration tree statistics",
                                  "duration tree nodes",
                                  "voice options"};
    return id < 12 ? names[id] : "(not a section)";
}

// The voice builder's sections (voice information, index entries, unit
// records), when the file has them; section sizes from the table.
void print_host_sections(const voxdb *db, const std::vector<uint32_t> &sizes) {
    using namespace lumi_host;
    // Indexed by section id, so the caller must pass at least five elements; run_info passes
    // twelve, with 0 for an absent section.
    const uint32_t s1 = sizes[1], s3 = sizes[3], s4 = sizes[4];
    // The size is tested before the bytes are compared or copied, so a section 1 shorter than
    // VoiceInfo is never read past its end.
    if (!db->info || s1 < sizeof(VoiceInfo) || std::memcmp(db->info, "LUMI", 4) != 0) {
        std::printf("host sections none (section 1 is not the voice builder's)\n");
        return;
    }
    VoiceInfo info;
    // Copied out rather than cast, since nothing here guarantees the alignment of the mapped
    // bytes; the index entries and unit records below are handled the same way.
    std::memcpy(&info, db->info, sizeof info);
    std::printf("layout       %u, %u phones, %u join features per unit edge\n", info.version,
                info.phone_count, info.join_dims);
    std::printf("recordings   %u, %.1f s of audio\n", info.recording_count, info.audio_seconds);
    // The counts come from the file, so they are held against the real section sizes before the
    // loops below rely on them. The product is formed in 64 bits, as a large unit count times the
    // record size could wrap in 32 and pass.
    if (!db->section4 || static_cast<uint64_t>(info.unit_count) * sizeof(UnitRecord) > s4 ||
        !db->index || s3 < 20 * db->diphone_count) {
        std::printf("units        %u (unit records or index do not fit their sections)\n",
                    info.unit_count);
        return;
    }
    // Collects the number of units of each diphone; once sorted, the first, middle and last
    // elements are the minimum, median and maximum.
    std::vector<uint32_t> per;
    for (uint64_t i = 0; i < db->diphone_count; i++) {
        IndexEntry e;
        std::memcpy(&e, static_cast<const uint8_t *>(db->index) + 20 * i, sizeof e);
        per.push_back(e.unit_count);
    }
    std::sort(per.begin(), per.end());
    // 64-bit totals, because the sums over all units can exceed what the 32-bit fields of a single
    // record hold.
    uint64_t samples = 0, bytes = 0;
    for (uint32_t u = 0; u < info.unit_count; u++) {
        UnitRecord r;
        std::memcpy(&r, static_cast<const uint8_t *>(db->section4) + sizeof r * u, sizeof r);
        samples += r.samples;
        bytes += r.audio_bytes;
    }
    std::printf("units        %u, %.1f s of unit audio in %.2f MB\n", info.unit_count,
                db->sample_rate > 0 ? static_cast<double>(samples) / db->sample_rate : 0.0,
                bytes / 1e6);
    // front() and back() need at least one element, so a database with no diphones prints no line.
    // For an even count the median is the upper of the two middle values: with 1, 2, 5, 9 it is
    // per[2], which is 5.
    if (!per.empty())
        std::printf("per diphone  min %u, median %u, max %u\n", per.front(), per[per.size() / 2],
                    per.back());
}

// ---- db info ------------------------------------------------------------------
int run_info(int argc, char **argv) {
    lumi_cli::options opts("lumi db info", "FILE",
                           "Prints the header and section table of a voice database.");
    std::string file;
    opts.app().add_option("FILE", file, "voice database")->type_name("")->required();
    // A result of 0 or more is an exit status and ends the command here; a negative one means the
    // arguments were taken and the work goes on.
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    const char *path = file.c_str();
    voxdb_header h;
    voxdb_section *table = nullptr;
    int count = 0;
    // Success yields an open descriptor and a table that this function must release: the
    // descriptor is closed at once, the table goes to mem_free after its last use below.
    int fd = voxdb_read_header(path, &h, &table, &count);
    if (fd < 0) {
        std::fprintf(stderr, "lumi: %s: cannot open, or not a voice database header\n", path);
        return kExitFailure;
    }
    close(fd);
    std::printf("file         %s\n", path);
    // The precision stops printf after four bytes, because the magic is followed directly by other
    // header data and need not end in a zero.
    std::printf("form         %.4s\n", h.magic);
    std::printf("name         %s\n", h.name);
    std::printf("sample rate  %d\n", h.sample_rate);
    std::printf("coding       %d (%s)\n", h.coding, coding_name(h.coding));
    std::printf("checksum     %d\n", h.checksum);
    std::printf("sections     %d\n", count);
    std::printf("  id  offset      size        contents\n");
    for (int i = 0; i < count; i++) {
        const voxdb_section &s = table[i];
        std::printf("  %-3u %-11u %-11u %s%s", s.id, s.offset, s.size, section_name(s.id),
                    s.offset == 0 ? " (absent)" : "");
        // Counts follow from the fixed record sizes: 20 bytes for an index entry, 32 for a unit
        // record or a directory entry. A section 3 of 24000 bytes thus shows 1200 diphones.
        if (s.offset != 0 && s.id == 3) std::printf(", %u diphones", s.size / 20);
        if (s.offset != 0 && s.id == 4) std::printf(", %u units", s.size / 32);
        if (s.offset != 0 && s.id == 7) std::printf(", %u entries", s.size / 32);
        std::printf("\n");
    }
    // Re-keys the table by section id for the calls below, which need sizes after the table is
    // freed. Absent sections stay 0, ids above 11 are dropped so that they cannot index past the
    // vector, and a repeated id keeps its last present size.
    std::vector<uint32_t> sizes(12, 0);
    for (int i = 0; i < count; i++)
        if (table[i].id < 12 && table[i].offset != 0) sizes[table[i].id] = table[i].size;
    mem_free(table);
    // The rest comes from the mapped file.
    voxdb *db = voxdb_open(path);
    // A header can be readable while the sections it describes are not, so this failure can follow
    // a complete table printout.
    if (!db) {
        std::fprintf(stderr, "lumi: %s: the file does not map (run lumi db check)\n", path);
        return kExitFailure;
    }
    std::printf("diphones     %llu\n", static_cast<unsigned long long>(db->diphone_count));
    const uint8_t *dir = static_cast<const uint8_t *>(db->directory);
    // Index of the first directory entry named "content", or -1 when there is none.
    int content = -1;
    // A database without a directory has a null dir, which ends the loop before its first pass.
    for (uint64_t i = 0; dir && i < db->directory_count; i++) {
        // An entry is an 8-byte name followed by six 32-bit numbers, 8 + 24 = 32 bytes. The name
        // may fill all eight bytes, hence the precision in the format below.
        const uint8_t *e = dir + 32 * i;
        uint32_t v[6];
        std::memcpy(v, e + 8, sizeof v);
        std::printf("directory    %-8.8s %u %u %u %u %u %u\n", reinterpret_cast<const char *>(e),
                    v[0], v[1], v[2], v[3], v[4], v[5]);
        // Comparing eight bytes takes in the zero after "content", so a longer name such as
        // "contents" does not match. Later duplicates are ignored.
        if (content < 0 && std::memcmp(e, "content", 8) == 0) content = static_cast<int>(i);
    }
    std::printf("content      %d\n", content);
    if (content >= 0) {
        uint32_t v[6];
        std::memcpy(v, dir + 32 * content + 8, sizeof v);
        // Of the six numbers of the content entry, the first is the unit count and the third the
        // recording count.
        std::printf("units        %u\nrecordings   %u\n", v[0], v[2]);
    }
    print_host_sections(db, sizes);
    if (h.coding == AUDIO_CODING_MASKED_SILK) {
        const lumi_tools::SilkDatabaseReport r =
            lumi_tools::silk_database_report(db, lumi_tools::unit_count(db, sizes[4]));
        // Bytes times 8 over seconds over 1000 gives kbit/s: 30000 bytes for 10 s of units come to
        // 24.0. The temporary string behind c_str() lives until the end of the full expression, so
        // it is still valid while printf runs.
        std::printf("silk         %zu packets of 1 to %d frames, %zu frames (%.1f s), %.1f kbit/s of "
                    "unit audio%s\n",
                    r.packets, r.max_frames, r.frames, r.seconds,
                    r.unit_seconds > 0 ? r.audio_bytes * 8 / r.unit_seconds / 1000 : 0.0,
                    r.bad_units ? (", " + std::to_string(r.bad_units) + " faulty units").c_str()
                                : "");
    }
    if (h.coding == AUDIO_CODING_VORBIS || h.coding == AUDIO_CODING_MASKED_VORBIS) {
        // The last argument tells the report whether the packets are masked, the only distinction
        // made between the two Vorbis codings here.
        const lumi_tools::VorbisDatabaseReport r = lumi_tools::vorbis_database_report(
            db, lumi_tools::unit_count(db, sizes[4]), h.coding == AUDIO_CODING_MASKED_VORBIS);
        if (!r.ok) {
            std::printf("vorbis       the set-up headers do not decode\n");
        } else {
            std::printf("vorbis       %zu packets, %.1f kbit/s of unit audio%s\n", r.packets,
                        r.unit_seconds > 0 ? r.audio_bytes * 8 / r.unit_seconds / 1000 : 0.0,
                        r.bad_units ? (", " + std::to_string(r.bad_units) + " faulty units").c_str()
                                    : "");
            // One line for each block size, with its share of all packets; a negative key stands
            // for packets that give no audio.
            for (const auto &[size, n] : r.blocks)
                std::printf("  blocks     %zu of %s (%.1f%%)\n", n,
                            size < 0 ? "no audio" : (std::to_string(size) + " samples").c_str(),
                            r.packets ? 100.0 * n / r.packets : 0.0);
        }
    }
    voxdb_close(db);
    return kExitOk;
}

// ---- db check -----------------------------------------------------------------
// Units whose faults are listed one by one; beyond that only their count.
constexpr uint32_t kListedUnitFaults = 20;

// Why register_voice refuses the file at path: the first fault found, in the
// order the loader meets them.
std::string refusal_reason(const std::string &path) {
    // Each test below relies on the ones before it, so the order matters: the length is known
    // before the header is read, and the header is accepted before its counts are used.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::string("cannot be read: ") + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size < VOXDB_HEADER_SIZE)
        return "the file is truncated: " + std::to_string(size) + " bytes, shorter than the " +
               std::to_string(VOXDB_HEADER_SIZE) + "-byte header";
    // Zeroed first, then filled straight from the file, so that the fields can be judged one at a
    // time before voxdb_read_header gives its single yes or no.
    voxdb_header h{};
    {
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) return std::string("cannot be read: ") + std::strerror(errno);
        const size_t got = std::fread(&h, 1, sizeof h, f);
        std::fclose(f);
        if (got != sizeof h) return "cannot read its header";
    }
    // The version, entry count and table length tests apply to the "DDXV" form alone; a "CDXV"
    // file skips them and is left to voxdb_read_header.
    const bool cdxv = std::memcmp(h.magic, "CDXV", 4) == 0;
    if (!cdxv && std::memcmp(h.magic, "DDXV", 4) != 0)
        return "not a voice database: the file does not start with \"CDXV\" or \"DDXV\"";
    if (!cdxv && h.u.table.version != 1)
        return "header version " + std::to_string(h.u.table.version) + ", not 1";
    if (!cdxv && h.u.table.count > VOXDB_MAX_SECTIONS)
        return std::to_string(h.u.table.count) + " section table entries, more than " +
               std::to_string(VOXDB_MAX_SECTIONS);
    // Table entries take 12 bytes each and start right after the header, so 7 entries need 84
    // bytes beyond it. The 64-bit factor keeps the product from wrapping.
    if (!cdxv && size < VOXDB_HEADER_SIZE + uint64_t{12} * h.u.table.count)
        return "the file is truncated inside its section table: " + std::to_string(size) +
               " bytes, the table ends at byte " +
               std::to_string(VOXDB_HEADER_SIZE + uint64_t{12} * h.u.table.count);
    voxdb_section *table = nullptr;
    int count = 0;
    const int fd = voxdb_read_header(path.c_str(), &h, &table, &count);
    if (fd < 0) return "its header or section table cannot be read";
    close(fd);
    std::string why;
    // has1 and has2 record that an entry exists, even one with offset 0; present[] records that a
    // section really has data in the file. The two are tested separately further down.
    bool has1 = false, has2 = false;
    bool present[12] = {};
    // Stops at the first fault, as why is no longer empty. The function does not return from
    // inside the loop because the table must be freed first.
    for (int i = 0; i < count && why.empty(); i++) {
        const voxdb_section &e = table[i];
        has1 = has1 || e.id == 1;
        has2 = has2 || e.id == 2;
        // Offset 0 marks an absent section, whose id and extent are not examined.
        if (e.offset == 0) continue;
        // Added in 64 bits: offset 4294967000 with size 1000 would wrap to 704 in 32 bits and look
        // as if it lay inside the file.
        const uint64_t end = uint64_t{e.offset} + e.size;
        // This test must come first in the chain, since the id then serves as an index into
        // present[] in the last branch.
        if (e.id < 1 || e.id > 11)
            why = "section table entry " + std::to_string(i) + " has id " + std::to_string(e.id) +
                  ", not 1 to 11";
        else if (end > UINT32_MAX)
            why = "section " + std::to_string(e.id) + " (" + section_name(e.id) +
                  ") runs past 4 GB (offset " + std::to_string(e.offset) + ", size " +
                  std::to_string(e.size) + ")";
        else if (end > size)
            why = "the file is truncated: section " + std::to_string(e.id) + " (" +
                  section_name(e.id) + ") ends at byte " + std::to_string(end) +
                  ", beyond the end of the file at byte " + std::to_string(size);
        else
            present[e.id] = true;
    }
    mem_free(table);
    if (!why.empty()) return why;
    if (!has1 || !has2)
        return std::string("the section table has no entry for section ") + (has1 ? "2" : "1");
    if (!unit_audio_slots_for(h.coding))
        return "audio coding " + std::to_string(h.coding) + " is not one of 2, 8, 12, 14";
    if (h.sample_rate < kVoxdbMinSampleRate || h.sample_rate > kVoxdbMaxSampleRate)
        return "sample rate " + std::to_string(h.sample_rate) + " Hz is outside " +
               std::to_string(kVoxdbMinSampleRate) + " to " + std::to_string(kVoxdbMaxSampleRate);
    // A voice made only to learn which database name and checksums it expects. The strings come
    // from its features, so the messages are built before it is unregistered, and no return may
    // come in between.
    voice *language = voice_without_database();
    const char *name = featureset_string_default(language->features, "name", nullptr);
    const char *sums = featureset_string_default(language->features, "checksum", nullptr);
    if (!voxdb_names_match(name, h.name))
        why = std::string("the database name \"") + h.name + "\" is not this voice's (\"" +
              (name ? name : "") + "\")";
    else if (sums && (";" + std::string(sums) + ";").find(";" + std::to_string(h.checksum) + ";") ==
                         std::string::npos)
        why =
            "checksum " + std::to_string(h.checksum) + " is not one of the voice's (" + sums + ")";
    unregister_voice(language);
    if (!why.empty()) return why;
    // Only sections 3 to 7 are required to hold data. The duration tree and options sections, 8 to
    // 11, may be absent without being named as the reason.
    for (uint32_t id = 3; id <= 7; id++)
        if (!present[id])
            return "section " + std::to_string(id) + " (" + section_name(id) + ") is absent";
    // Reached when every test above passes and yet the file was refused, so the caller has
    // something to print in any case.
    return "register_voice does not accept it";
}

// Goes on after a fault wherever later checks still make sense, so one run can report several;
// only a failed load ends it early. The exit status depends on whether the fault count is zero,
// not on its size.
int run_check(int argc, char **argv) {
    lumi_cli::options opts("lumi db check", "FILE",
                           "Loads a voice database as register_voice does and checks its index,\n"
                           "unit records and unit audio. Exit status 1 on any fault.");
    std::string path;
    opts.app().add_option("FILE", path, "voice database")->type_name("")->required();
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    int faults = 0;
    auto fault = [&](const std::string &m) {
        std::fprintf(stderr, "lumi: %s: %s\n", path.c_str(), m.c_str());
        faults++;
    };
    voice *v = register_voice(path.c_str());
    if (!v) {
        fault(refusal_reason(path));
        return kExitFailure;
    }
    // rec and db are reached through the voice and are not closed here: unregister_voice at the
    // end is the only release, and neither may be used after it.
    const diphonedb *rec =
        static_cast<const diphonedb *>(value_diphonedb(featureset_get(v->features, "diphonedb")));
    voxdb *db = rec->db;
    uint32_t s4_offset = 0, s4_size = 0;
    lumi_tools::section_extent(path, 4, &s4_offset, &s4_size);
    // The unit count is bounded by the size of section 4, which makes it the limit for both the
    // index check and the decoding loop.
    uint32_t units = lumi_tools::unit_count(db, s4_size);
    voxdb_header header;
    voxdb_section *table = nullptr;
    int entries = 0, coding = 0;
    // The header is read again just for its coding number. If that fails, coding stays 0 and the
    // SILK frame check below is not made.
    int fd = voxdb_read_header(path.c_str(), &header, &table, &entries);
    if (fd >= 0) {
        coding = header.coding;
        close(fd);
        mem_free(table);
    }

    // Index: names terminated, sorted, unique, units inside section 4.
    for (int32_t i = 0; i < rec->diphone_count; i++) {
        const uint8_t *e = diphone_index_entry(rec, i);
        if (!std::memchr(e, 0, 20)) {
            fault("index entry " + std::to_string(i) + " has no terminated name");
            continue;
        }
        // A result of 0 is a repeated name and a positive one a wrong order, so >= 0 catches both.
        // Entry 0 has no predecessor to compare with.
        if (i > 0 && std::strncmp(reinterpret_cast<const char *>(diphone_index_entry(rec, i - 1)),
                                  reinterpret_cast<const char *>(e), 20) >= 0)
            fault("index entry " + std::to_string(i) + " is out of order or repeated");
        uint32_t first, count;
        std::memcpy(&first, e + 12, 4);
        std::memcpy(&count, e + 16, 4);
        // Summed in 64 bits so that a huge first cannot wrap past the test. With 100 units, first
        // 90 and count 10 pass, while count 11 is a fault.
        if (static_cast<uint64_t>(first) + count > units)
            fault("index entry " + std::to_string(i) + " names units beyond section 4");
    }
    // Every unit against the host's checks (the reference host treats a
    // unit that fails them as missing), then the voice information and tables
    // the host needs.
    // (A database without the voice builder's section 1, layout 1, is the
    // plug-in's alone: the host checks do not apply.)
    lumi_host::VoiceData data;
    bool host_reads = false;
    // Starts zeroed, so a missing or short section 1 fails the magic test below and the host
    // checks are skipped without counting as a fault.
    lumi_host::VoiceInfo layout{};
    if (db->info && db->info_size >= sizeof layout) std::memcpy(&layout, db->info, sizeof layout);
    const bool host_sections =
        std::memcmp(layout.magic, "LUMI", 4) == 0 && layout.version == lumi_host::kLayoutVersion;
    if (host_sections) {
        std::string why;
        host_reads = data.open(v, why, lumi_host::FaultReport::kSilent);
        if (!host_reads) {
            fault("the host cannot read it: " + why);
        } else {
            uint32_t listed = 0;
            for (uint32_t u = 0; u < data.unit_count(); u++)
                if (!data.unit_ok(u) && listed++ < kListedUnitFaults)
                    fault("unit " + std::to_string(u) + ": " + data.unit_fault(u));
            if (data.faulty_units() > kListedUnitFaults)
                fault(std::to_string(data.faulty_units()) + " of " +
                      std::to_string(data.unit_count()) +
                      " units fail the host's checks in all (they are treated as missing)");
        }
    }
    // Unit audio: inside the mapping, and decodable. The decoder goes
    // before the voice does.
    {
        lumi_tools::UnitDecoder dec(db);
        // A refused set-up is reported once; the loop condition then keeps every unit from failing
        // for the same reason.
        if (!dec.ok()) fault("the audio set-up section is refused by the decoder");
        std::vector<int16_t> samples;
        int bad = 0;
        for (uint32_t u = 0; dec.ok() && u < units; u++) {
            // When the host could not open the data, or its checks do not apply, host_reads is
            // false and each unit is decoded.
            if (host_reads && !data.unit_ok(u)) continue;  // listed above, not decoded
            UnitInfo info = lumi_tools::unit_info(db, u);
            std::string why;
            if (!dec.decode(info, &samples, &why)) {
                // bad counts each faulty unit but only the first ten are printed. In all three
                // branches the increment sits in the test, so it must be evaluated once per faulty
                // unit and never for a good one.
                if (bad++ < 10) fault("unit " + std::to_string(u) + ": " + why);
            } else if (db->audio_track_func && samples.size() != info.samples) {
                if (bad++ < 10)
                    fault("unit " + std::to_string(u) + ": " + std::to_string(samples.size()) +
                          " samples, record says " + std::to_string(info.samples));
            } else if (coding == AUDIO_CODING_MASKED_SILK) {
                // The slot fills a short unit with silence; the frames tell.
                const lumi_tools::SilkUnitReport r = lumi_tools::silk_unit_report(
                    static_cast<const uint8_t *>(db->mapping->start) + info.offset, info.size,
                    db->sample_rate, db->checksum);
                // The frame count is tested before bad++, so units with enough samples are not
                // counted. More samples than the record states is no fault.
                if (r.samples < info.samples && bad++ < 10)
                    fault("unit " + std::to_string(u) + ": SILK frames give " +
                          std::to_string(r.samples) + " samples, record says " +
                          std::to_string(info.samples));
            }
        }
        if (bad > 10) fault(std::to_string(bad) + " units are faulty in all");
    }
    if (faults == 0)
        std::printf("%s: ok: %d diphones, %u units, coding %d, %d Hz\n", path.c_str(),
                    rec->diphone_count, units, coding, db->sample_rate);
    unregister_voice(v);
    return faults ? kExitFailure : kExitOk;
}

// ---- db unit --------------------------------------------------------------------
int run_unit(int argc, char **argv) {
    lumi_cli::options opts(
        "lumi db unit", "FILE DIPHONE [N] -o OUT.wav",
        "Writes the audio of a diphone's units (all of them in order, or unit N\n"
        "counted from 0) as a 16-bit mono WAV file, decoded through the database's slots.");
    std::string file, diphone, out;
    // -1 means all units. The validator below admits digits only, so this value cannot be typed in
    // by the user.
    long only = -1;
    CLI::App &app = opts.app();
    app.add_option("FILE", file, "voice database")->type_name("")->required();
    app.add_option("DIPHONE", diphone, "diphone name, e.g. a-t")->type_name("")->required();
    app.add_option("N", only, "only this unit, counted from 0")
        ->type_name("")
        ->check(CLI::Validator(
            [](std::string &n) {
                return !n.empty() && n.find_first_not_of("0123456789") == std::string::npos
                           ? std::string()
                           : std::string("N must be a unit number from 0");
            },
            ""));
    app.add_option("-o,--output", out, "WAV file to write, or - for standard output")
        ->type_name("OUT.wav")
        ->required();
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    const std::vector<std::string> pos = {file, diphone};
    voxdb *db = voxdb_open(pos[0].c_str());
    if (!db) {
        std::fprintf(stderr, "lumi: %s: cannot open or incorrect file\n", pos[0].c_str());
        return kExitFailure;
    }
    int rc = kExitOk;
    std::vector<UnitInfo> units;
    std::vector<int16_t> all, one;
    {
        lumi_tools::UnitDecoder dec(db);
        // The first failing test decides the message. Units count from 0, so with 3 units N may be
        // 0 to 2, and 3 is refused here.
        if (!lumi_tools::diphone_units(db, pos[1], &units)) {
            std::fprintf(stderr, "lumi: no diphone \"%s\" in %s\n", pos[1].c_str(), pos[0].c_str());
            rc = kExitFailure;
        } else if (only >= static_cast<long>(units.size())) {
            std::fprintf(stderr, "lumi: diphone \"%s\" has %zu units\n", pos[1].c_str(),
                         units.size());
            rc = kExitFailure;
        } else if (!dec.ok()) {
            std::fprintf(stderr, "lumi: %s: the audio set-up is refused\n", pos[0].c_str());
            rc = kExitFailure;
        }
        // rc in the condition ends the loop at the first unit that does not decode.
        for (size_t i = 0; rc == kExitOk && i < units.size(); i++) {
            if (only >= 0 && static_cast<long>(i) != only) continue;
            std::string why;
            if (!dec.decode(units[i], &one, &why)) {
                std::fprintf(stderr, "lumi: unit %zu of \"%s\": %s\n", i, pos[1].c_str(),
                             why.c_str());
                rc = kExitFailure;
            }
            // Units are joined end to end with no gap. Samples added after a failed decode do no
            // harm, as nothing is written once rc is a failure.
            all.insert(all.end(), one.begin(), one.end());
        }
    }  // the decoder goes before the database
    std::string write_error;
    // The file is written only after every wanted unit has decoded, so a failure leaves no partial
    // WAV behind.
    if (rc == kExitOk && !lumi_tools::write_wav(out, all, db->sample_rate, write_error)) {
        std::fprintf(stderr, "lumi: cannot write %s\n", write_error.c_str());
        rc = kExitFailure;
    }
    voxdb_close(db);
    return rc;
}

// Nothing in this file calls the run functions directly; these objects tie each to its command
// words and its line of help.
const Command kInfo("db info", "header and sections of a voice database", run_info);
const Command kCheck("db check", "load a voice database as the voice does and report faults",
                     run_check);
const Command kUnit("db unit", "write a diphone's unit audio as WAV", run_unit);

}  // namespace
