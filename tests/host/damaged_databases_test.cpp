// Damaged voice databases, as a user may meet them: `lumi say` is run on
// hundreds of copies of the small voice's database, each damaged in one
// deterministic way (bytes flipped in every area of the file, fields set to
// extremes, truncations, sections moved to misaligned offsets). None may take
// the process down: every run ends by itself with exit code 0 (spoken, faulty
// units treated as missing) or 1 (refused with a message), with no signal and
// no sanitizer report, within 10 s and 1 GB.
//
// In the sanitizer build this is the damaged-database check of the sanitizer
// run. LUMI_DAMAGED_DIR=DIR keeps the damaged files there (named after their
// cases) for running them by hand; LUMI_DAMAGED_LUMI=PATH runs another lumi
// (an older build, say) on them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/voice_layout.h"
#include "support/files.h"
#include "support/small_voice.h"
#include "support/voxdb_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Applied twice: say_all kills a run that goes past it, and the test checks the measured time
// again.
constexpr double kMaxSeconds = 10.0;
// In kilobytes, the unit in which Linux reports ru_maxrss; limit_memory multiplies by 1024 to get
// the bytes that setrlimit takes.
constexpr long kMaxRssKb = 1024L * 1024L;  // 1 GB
constexpr const char *kText = "Góðan daginn. Klukkan er fimm.";

// Fields may sit at unaligned offsets, so the bytes are copied out with memcpy. A read that would
// pass the end gives 0.
uint32_t get_u32(const Bytes &b, uint64_t at) {
    uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, &b[at], 4);
    return v;
}
// A write that would pass the end is dropped, so a case aimed at a field outside the image leaves
// the copy unchanged there.
void put_u32(Bytes &b, uint64_t at, uint32_t v) {
    if (at + 4 <= b.size()) std::memcpy(&b[at], &v, 4);
}
void put_f32(Bytes &b, uint64_t at, float v) {
    if (at + 4 <= b.size()) std::memcpy(&b[at], &v, 4);
}

// A deterministic stream of numbers (a 64-bit linear congruential generator).
struct Lcg {
    uint64_t state;
    // The multiplication spreads neighbouring seeds (1, 2, 3) far apart, so that consecutive cases
    // do not start from similar states.
    explicit Lcg(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Returns the upper 31 bits: with a modulus of 2^64 the low bits of such a generator
        // repeat after short periods.
        return static_cast<uint32_t>(state >> 33);
    }
};

// The layout of a database written by the voice builder ("DDXV").
struct Layout {
    struct Section {
        uint32_t id, offset, size;
        uint64_t entry;  // file offset of its table entry
    };
    std::vector<Section> sections;
    uint32_t table_end = 0, first_section = 0;
    uint32_t units = 0, diphones = 0;
    uint32_t join_dims = 0, join_offset = 0, marks_offset = 0, mark_count = 0;
    uint64_t joinfeat_entry = 0, pmarks_entry = 0;

    // Returns a pointer into `sections`, valid only until that vector changes, or nullptr when the
    // id is absent.
    const Section *find(uint32_t id) const {
        for (const Section &s : sections)
            if (s.id == id) return &s;
        return nullptr;
    }
    // An absent section gives offset 0, so fields computed from it would fall in the file header.
    // The damage methods rely on the image having the sections they address.
    uint32_t at(uint32_t id) const { return find(id) ? find(id)->offset : 0; }
};

// Reads the positions that the damage methods later write to. It expects an intact image: the
// directory names below are compared in place, without a check against the file's end.
Layout read_layout(const Bytes &b) {
    Layout l;
    const uint32_t count = get_u32(b, 52);
    l.table_end = VOXDB_HEADER_SIZE + 12 * count;
    l.first_section = UINT32_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        // Table entries are 12 bytes: id, offset and size. Entry 2, for example, starts 24 bytes
        // after the header.
        const uint64_t e = VOXDB_HEADER_SIZE + 12 * uint64_t{i};
        Layout::Section s{get_u32(b, e), get_u32(b, e + 4), get_u32(b, e + 8), e};
        // An entry with offset 0 is taken as an absent section. Keeping it would make
        // first_section 0 and spoil the audio range used by flips and truncations.
        if (s.offset == 0) continue;
        l.sections.push_back(s);
        l.first_section = std::min(l.first_section, s.offset);
    }
    l.units = get_u32(b, l.at(1) + 8);
    l.join_dims = get_u32(b, l.at(1) + 20);
    // An index record takes 20 bytes: 12 for the name, then first_unit at 12 and unit_count at 16,
    // as index_fields writes them.
    if (const Layout::Section *s3 = l.find(3)) l.diphones = s3->size / 20;
    if (const Layout::Section *s7 = l.find(7))
        for (uint32_t k = 0; k < s7->size / 32; ++k) {
            const uint64_t e = s7->offset + 32 * uint64_t{k};
            // The name fills all 8 bytes of its field, so there is no terminator to compare.
            if (std::memcmp(&b[e], "joinfeat", 8) == 0) {
                l.joinfeat_entry = e;
                // Relative to the start of section 6, not to the file: unit_tables adds the two.
                // The same holds for marks_offset.
                l.join_offset = get_u32(b, e + 8);
            }
            // Comparing 7 bytes includes the terminating zero, so a longer name that merely begins
            // with these letters does not match.
            if (std::memcmp(&b[e], "pmarks", 7) == 0) {
                l.pmarks_entry = e;
                l.marks_offset = get_u32(b, e + 8);
                l.mark_count = get_u32(b, e + 12);
            }
        }
    return l;
}

// The name serves as file name and as trace label in the test, so two different images must not
// share one.
struct Case {
    std::string name;
    Bytes bytes;
};

// Values a 32-bit field is set to.
const uint32_t kExtremes[] = {0, 1, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};

// NaN and the infinities are spelled out here because printf may write them differently from one C
// library to another. Other values use %g: 1e38f becomes 1e+38.
std::string float_name(float v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
}

// Every kind of damage, applied to one database image.
class Damager {
   public:
    Damager(std::string tag, Bytes image)
        : tag_(std::move(tag)), image_(std::move(image)), l_(read_layout(image_)) {}

    // A copy of the image changed by `change`.
    void add(const std::string &name, const std::function<void(Bytes &)> &change) {
        // The change is applied to a fresh copy, so damage never adds up from case to case. It
        // runs before add returns, which is why the callers' lambdas may capture loop variables by
        // reference.
        Bytes b = image_;
        change(b);
        cases_.push_back({tag_ + "." + name, std::move(b)});
    }

    // Bytes flipped in each area of the file: header, section table, the
    // unit audio between the table and the first section, every section.
    void flips(int per_area) {
        // Each range is a start and an end offset in the file, the end not included.
        std::vector<std::pair<std::string, std::pair<uint64_t, uint64_t>>> areas = {
            {"header", {0, VOXDB_HEADER_SIZE}},
            {"table", {VOXDB_HEADER_SIZE, l_.table_end}},
            {"audio", {l_.table_end, l_.first_section}},
        };
        for (const Layout::Section &s : l_.sections)
            areas.push_back(
                {"section" + std::to_string(s.id), {s.offset, s.offset + uint64_t{s.size}}});
        // Seeds run on through the areas: with 12 cases per area the header uses 1 to 12 and the
        // table 13 to 24. A different per_area therefore changes the damage in all later areas.
        uint64_t seed = 1;
        for (const auto &[area, range] : areas) {
            // Plain variables rather than the pair's binding, because a C++17 lambda cannot
            // capture a structured binding. An empty area is skipped next, as the remainder by its
            // size would divide by zero.
            const uint64_t from = range.first, size = range.second - range.first;
            if (size == 0) continue;
            for (int k = 0; k < per_area; ++k) {
                Lcg rng(seed++);
                // One to four flips in turn: k = 0 gives 1, k = 3 gives 4 and k = 4 gives 1 again.
                // In the flip itself, `| 1` keeps the mask from being zero, so every flip changes
                // its byte.
                const int count = 1 + k % 4;
                add("flip." + area + "." + std::to_string(k), [&](Bytes &b) {
                    for (int j = 0; j < count; ++j)
                        b[from + rng.next() % size] ^= static_cast<uint8_t>(rng.next() | 1);
                });
            }
        }
    }

    // Each unit record field at its extremes, in every unit and in one.
    void unit_fields() {
        // In record order, 4 bytes apart: field f lies at 4 * f in a 32 byte record. The order of
        // the names must follow the record, since only the index decides what is written.
        const char *fields[] = {"audio_offset", "audio_bytes", "samples",    "middle",
                                "recording",    "position",    "first_mark", "mark_count"};
        const uint32_t s4 = l_.at(4);
        for (int f = 0; f < 8; ++f)
            for (uint32_t v : kExtremes)
                for (bool all : {true, false}) {
                    add(std::string("unit.") + fields[f] + "." + hex(v) + (all ? ".all" : ".one"),
                        [&](Bytes &b) {
                            // The ".one" cases start at the middle unit and leave the loop after
                            // it; the ".all" cases run from unit 0 to the end.
                            for (uint32_t u = all ? 0 : l_.units / 2; u < l_.units; ++u) {
                                const uint64_t at = s4 + 32 * uint64_t{u} + 4 * f;
                                if (f == 7) {
                                    // mark_count is written as 16 bits so that the record's last
                                    // two bytes stay as they are. Only the low half of the value
                                    // survives: 0x7FFFFFFF becomes 0xFFFF and 0x80000000 becomes
                                    // 0.
                                    const uint16_t h = static_cast<uint16_t>(v);
                                    std::memcpy(&b[at], &h, 2);
                                } else {
                                    put_u32(b, at, v);
                                }
                                if (!all) break;
                            }
                        });
                }
        // Audio records moved off their alignment.
        for (uint32_t shift : {1u, 2u, 3u})
            add("unit.audio_offset.plus" + std::to_string(shift), [&](Bytes &b) {
                for (uint32_t u = 0; u < l_.units; ++u)
                    put_u32(b, s4 + 32 * uint64_t{u}, get_u32(b, s4 + 32 * uint64_t{u}) + shift);
            });
    }

    // The frame tables at the start of raw and Vorbis unit records.
    void frame_tables() {
        const uint32_t s4 = l_.at(4);
        // Finds each unit's audio through its record in section 4. The audio offset counts from
        // the start of the file, so it is used without adding a section offset.
        auto each_record = [&](Bytes &b,
                               const std::function<void(uint64_t at, uint32_t bytes)> &f) {
            for (uint32_t u = 0; u < l_.units; ++u)
                f(get_u32(b, s4 + 32 * uint64_t{u}), get_u32(b, s4 + 32 * uint64_t{u} + 4));
        };
        // Frame tables hold 16 bit numbers, so put_u32 would also overwrite the neighbouring
        // entry.
        auto put16 = [](Bytes &b, uint64_t at, uint16_t v) {
            if (at + 2 <= b.size()) std::memcpy(&b[at], &v, 2);
        };
        add("frames.count.FFFF", [&](Bytes &b) {
            each_record(b, [&](uint64_t at, uint32_t) { put16(b, at, 0xFFFF); });
        });
        add("frames.count.0",
            [&](Bytes &b) { each_record(b, [&](uint64_t at, uint32_t) { put16(b, at, 0); }); });
        // The count takes the record's first two bytes, so offset 2 is the end of the first frame;
        // later ends are left alone.
        add("frames.end.FFFF", [&](Bytes &b) {
            each_record(b, [&](uint64_t at, uint32_t) { put16(b, at + 2, 0xFFFF); });
        });
        add("frames.end.1",
            [&](Bytes &b) { each_record(b, [&](uint64_t at, uint32_t) { put16(b, at + 2, 1); }); });
    }

    void index_fields() {
        const uint32_t s3 = l_.at(3);
        for (int f = 0; f < 2; ++f)
            for (uint32_t v : kExtremes)
                for (bool all : {true, false})
                    add(std::string("index.") + (f ? "unit_count." : "first_unit.") + hex(v) +
                            (all ? ".all" : ".one"),
                        [&](Bytes &b) {
                            // As in unit_fields, ".one" damages only the middle record.
                            for (uint32_t d = all ? 0 : l_.diphones / 2; d < l_.diphones; ++d) {
                                put_u32(b, s3 + 20 * uint64_t{d} + 12 + 4 * f, v);
                                if (!all) break;
                            }
                        });
        // The fill covers the whole 20 byte record, so no zero is left to stop a name; first_unit
        // and unit_count become 0x61616161 as well.
        add("index.unterminated_names", [&](Bytes &b) {
            for (uint32_t d = 0; d < l_.diphones; ++d)
                std::memset(&b[s3 + 20 * uint64_t{d}], 'a', 20);
        });
        // Swaps neighbours in pairs: records A B C become B A C. The test on d + 1 leaves an odd
        // last record in place and ends the loop at once when there are no records.
        add("index.unsorted", [&](Bytes &b) {
            for (uint32_t d = 0; d + 1 < l_.diphones; d += 2)
                std::swap_ranges(&b[s3 + 20 * uint64_t{d}], &b[s3 + 20 * uint64_t{d} + 20],
                                 &b[s3 + 20 * uint64_t{d} + 20]);
        });
    }

    void info_fields() {
        const uint32_t s1 = l_.at(1);
        const char *fields[] = {"version",   "unit_count",        "recording_count",  "phone_count",
                                "join_dims", "unit_record_bytes", "unit_target_bytes"};
        // The seven fields follow the section's first 4 bytes, which stay untouched: version is at
        // 4, unit_count at 8, join_dims at 20 and unit_target_bytes at 28. The float set below
        // comes next, at 32.
        for (int f = 0; f < 7; ++f)
            for (uint32_t v : kExtremes)
                add(std::string("info.") + fields[f] + "." + hex(v),
                    [&](Bytes &b) { put_u32(b, s1 + 4 + 4 * f, v); });
        for (float v : {std::numeric_limits<float>::quiet_NaN(), -1.0f, 1e38f})
            add("info.audio_seconds." + float_name(v), [&](Bytes &b) { put_f32(b, s1 + 32, v); });
    }

    void header_fields() {
        // Includes the values on both sides of 8000 and 48000, where an off-by-one in a range
        // check would show. Names use the signed value, so 0xFFFFFFFF is called -1.
        for (uint32_t v :
             {0u, 0xFFFFFFFFu, 1u, 7999u, 8000u, 48000u, 48001u, 0x7FFFFFFFu, 0x80000000u})
            add("header.sample_rate." + std::to_string(static_cast<int32_t>(v)),
                [&](Bytes &b) { put_u32(b, 36, v); });
        for (uint32_t v : {0u, 2u, 8u, 12u, 14u, 7u, 0xFFFFFFFFu})
            add("header.coding." + std::to_string(static_cast<int32_t>(v)),
                [&](Bytes &b) { put_u32(b, 40, v); });
        for (uint32_t v : {0u, 0xFFFFFFFFu})
            add("header.checksum." + hex(v), [&](Bytes &b) { put_u32(b, 44, v); });
        for (uint32_t v : {0u, 2u})
            add("header.version." + hex(v), [&](Bytes &b) { put_u32(b, 48, v); });
        for (uint32_t v : {0u, 13u, 0xFFFFFFFFu})
            add("header.count." + hex(v), [&](Bytes &b) { put_u32(b, 52, v); });
        // The name field runs from 4 to 35, right up to the sample rate at 36, so a reader looking
        // for a terminator finds none inside the field.
        add("header.name.unterminated", [&](Bytes &b) { std::memset(&b[4], 'v', 32); });
    }

    // Each table entry's offset and size at extremes and just past the file.
    void table_fields() {
        // As an offset, `file` points just past the last byte and `file - 1` leaves room for a
        // single byte.
        const uint32_t file = static_cast<uint32_t>(image_.size());
        for (const Layout::Section &s : l_.sections) {
            const std::string id = std::to_string(s.id);
            for (uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu, file, file - 1, s.offset + 1})
                add("table.offset" + id + "." + hex(v),
                    [&](Bytes &b) { put_u32(b, s.entry + 4, v); });
            for (uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu, s.size + 1})
                add("table.size" + id + "." + hex(v),
                    [&](Bytes &b) { put_u32(b, s.entry + 8, v); });
            // The section's data stays in the file, but this entry no longer carries its id.
            add("table.id" + id + ".12", [&](Bytes &b) { put_u32(b, s.entry, 12); });
        }
    }

    // Needs an image with both directory entries: an entry that read_layout did not find has
    // position 0, and these writes would then land in the header.
    void directory_fields() {
        for (uint32_t v : kExtremes) {
            add("dir.joinfeat.offset." + hex(v),
                [&](Bytes &b) { put_u32(b, l_.joinfeat_entry + 8, v); });
            // info_fields already changes the count in section 1 alone, which makes the two places
            // disagree. Here they match, so comparing them cannot reveal the damage.
            add("dir.joinfeat.dims." + hex(v), [&](Bytes &b) {
                put_u32(b, l_.joinfeat_entry + 12, v);
                put_u32(b, l_.at(1) + 20, v);  // both places agree
            });
            add("dir.pmarks.offset." + hex(v),
                [&](Bytes &b) { put_u32(b, l_.pmarks_entry + 8, v); });
            add("dir.pmarks.count." + hex(v),
                [&](Bytes &b) { put_u32(b, l_.pmarks_entry + 12, v); });
        }
        add("dir.misaligned_joins",
            [&](Bytes &b) { put_u32(b, l_.joinfeat_entry + 8, l_.join_offset + 1); });
        add("dir.misaligned_marks",
            [&](Bytes &b) { put_u32(b, l_.pmarks_entry + 8, l_.marks_offset + 2); });
    }

    // Target features, join features and pitch marks of every unit.
    void unit_tables() {
        const uint32_t s5 = l_.at(5), s6 = l_.at(6);
        // 1e38 is itself a finite float, but its square is not: squaring such a distance overflows
        // to infinity.
        const float floats[] = {std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), 1e38f, -1e38f};
        for (float v : floats) {
            add("targets.measure." + float_name(v), [&](Bytes &b) {
                // Section 5 holds two 32 byte records per unit, hence the factor 2: 3 units give
                // records 0 to 5. The float is in the last 4 bytes of each.
                for (uint64_t r = 0; r < 2 * uint64_t{l_.units}; ++r)
                    put_f32(b, s5 + 32 * r + 28, v);
            });
            add("joins." + float_name(v), [&](Bytes &b) {
                // Two vectors of join_dims floats per unit. The 64 bit factor comes first so that
                // the product is not computed in 32 bits.
                const uint64_t n = 2 * uint64_t{l_.units} * l_.join_dims;
                for (uint64_t k = 0; k < n; ++k) put_f32(b, s6 + l_.join_offset + 4 * k, v);
            });
        }
        for (int byte : {0, 2, 26, 27})
            add("targets.byte" + std::to_string(byte) + ".FF", [&](Bytes &b) {
                for (uint64_t r = 0; r < 2 * uint64_t{l_.units}; ++r) b[s5 + 32 * r + byte] = 0xFF;
            });
        // With every mark equal, no unit has rising marks any more, at the lowest or the highest
        // position.
        for (uint32_t v : {0u, 0xFFFFFFFFu})
            add("marks.all." + hex(v), [&](Bytes &b) {
                for (uint64_t k = 0; k < l_.mark_count; ++k)
                    put_u32(b, s6 + l_.marks_offset + 4 * k, v);
            });
        add("marks.reversed", [&](Bytes &b) {
            const uint64_t at = s6 + l_.marks_offset;
            // Swaps from both ends towards the middle, across the whole table and not unit by
            // unit: with 4 marks, 0 changes with 3 and 1 with 2.
            for (uint64_t k = 0; k < l_.mark_count / 2; ++k) {
                const uint32_t x = get_u32(b, at + 4 * k),
                               y = get_u32(b, at + 4 * (l_.mark_count - 1 - k));
                put_u32(b, at + 4 * k, y);
                put_u32(b, at + 4 * (l_.mark_count - 1 - k), x);
            }
        });
    }

    // The file cut short: inside the header and table, at and inside every
    // section, inside the unit audio.
    void truncations() {
        // Fixed lengths for the header and table, then one in the middle of the unit audio. The
        // section lengths are added below.
        std::vector<uint64_t> lengths = {0,
                                         1,
                                         4,
                                         50,
                                         103,
                                         104,
                                         105,
                                         l_.table_end - 1u,
                                         l_.table_end,
                                         (l_.table_end + l_.first_section) / 2u};
        for (const Layout::Section &s : l_.sections) {
            lengths.push_back(s.offset);
            lengths.push_back(s.offset + 1u);
            lengths.push_back(s.offset + s.size / 2u);
            // For an empty section, size - 1 would wrap around. Small sections can give one length
            // twice (with 2 bytes, three of these are offset + 1), which only repeats the same
            // name and bytes.
            if (s.size > 0) lengths.push_back(s.offset + s.size - 1u);
        }
        for (uint64_t n : lengths)
            if (n < image_.size())
                add("truncated." + std::to_string(n), [&](Bytes &b) { b.resize(n); });
    }

    // A copy of each section appended at an offset 1, 2 or 3 past a multiple
    // of 4, its table entry pointing there.
    void misaligned_sections() {
        for (const Layout::Section &s : l_.sections)
            for (uint32_t shift : {1u, 2u, 3u})
                add("misaligned.section" + std::to_string(s.id) + ".plus" + std::to_string(shift),
                    [&](Bytes &b) {
                        while (b.size() % 4 != shift) b.push_back(0);
                        // Taken after the padding and before the copy. For shift 1, a file of 100
                        // bytes gets one zero and the copy starts at 101; a file of 102 bytes gets
                        // three and it starts at 105.
                        const uint32_t at = static_cast<uint32_t>(b.size());
                        // Copies from image_ and not from b: inserting a vector's own elements as
                        // a range is not allowed, since growing may move them. The old section
                        // stays where it was, no longer referred to by this entry.
                        b.insert(b.end(), image_.begin() + s.offset,
                                 image_.begin() + s.offset + s.size);
                        put_u32(b, s.entry + 4, at);
                    });
    }

    // A mutable reference, so that the test can move the images out and add further cases.
    std::vector<Case> &cases() { return cases_; }

   private:
    std::string tag_;
    Bytes image_;
    // Must stay declared after image_: members are initialised in declaration order, and the
    // layout is read from the image.
    Layout l_;
    std::vector<Case> cases_;
};

// The database file of a small voice directory.
std::string database_of(const std::string &voxdir) { return lumi_test::voice_db_path(voxdir); }

// The defaults count as a failure: a run that never filled its outcome has not exited and has code
// -1.
struct Outcome {
    bool exited = false;
    int code = -1;
    int signal = 0;
    double seconds = 0;
    long rss_kb = 0;
    std::string errors;  // standard error
};

#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro, while Clang answers through __has_feature. That test is nested because a
// preprocessor without __has_feature could not parse the call in the same condition.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// In the child: an allocation beyond the memory limit fails at once rather
// than after the damage has been done. AddressSanitizer reports it (and needs
// its address space); other builds get an address-space limit.
void limit_memory() {
    if (kSanitized) {
        // Settings already present are kept and ours go after them, separated by a colon, so ours
        // win where both name the same option. Only the child's environment changes.
        const char *old = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(old ? old : "") + (old && *old ? ":" : "") +
                                    "max_allocation_size_mb=1024:allocator_may_return_null=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
    } else {
        // Soft and hard limit are the same, and the limit stays in force across exec.
        const rlimit limit{static_cast<rlim_t>(kMaxRssKb) * 1024,
                           static_cast<rlim_t>(kMaxRssKb) * 1024};
        setrlimit(RLIMIT_AS, &limit);
    }
}

// Looks at the text because the exit code is not enough: by default UndefinedBehaviorSanitizer
// prints its "runtime error:" line and lets the program go on, possibly to exit code 0.
bool sanitizer_report(const std::string &errors) {
    for (const char *mark : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer",
                             "runtime error:", "SUMMARY:"})
        if (errors.find(mark) != std::string::npos) return true;
    return false;
}

// Runs lumi say on each file, `jobs` at a time; a run over the time limit is
// killed.
std::vector<Outcome> say_all(const std::vector<std::string> &files, const std::string &dir,
                             int jobs) {
    // Sized in advance and filled by index, because runs finish in any order while outcomes must
    // line up with files.
    std::vector<Outcome> out(files.size());
    struct Running {
        size_t index;
        std::chrono::steady_clock::time_point start;
        bool killed = false;
    };
    std::map<pid_t, Running> running;
    size_t next = 0;
    const char *other = std::getenv("LUMI_DAMAGED_LUMI");
    const std::string lumi = other && *other ? other : std::string(LUMI_BINARY_DIR) + "/lumi";
    // Each pass fills the free slots, then collects at most one finished child. The loop ends when
    // no file is waiting and no child is left.
    while (next < files.size() || !running.empty()) {
        while (next < files.size() && static_cast<int>(running.size()) < jobs) {
            const std::string err = dir + "/err" + std::to_string(next);
            const std::string wav = dir + "/out.wav" + std::to_string(next);
            const pid_t pid = fork();
            if (pid == 0) {
                // Standard error goes to a file of its own, which is read back once the run has
                // ended. 126 here and 127 below are neither 0 nor 1, so a failed start cannot pass
                // for a refusal.
                if (!std::freopen(err.c_str(), "w", stderr) ||
                    !std::freopen("/dev/null", "w", stdout))
                    _exit(126);
                limit_memory();
                execl(lumi.c_str(), lumi.c_str(), "say", "--voice", files[next].c_str(), "-o",
                      wav.c_str(), kText, static_cast<char *>(nullptr));
                // Reached only when execl fails. _exit skips the exit handlers and the buffered
                // output inherited from the test process.
                _exit(127);
            }
            running[pid] = {next, std::chrono::steady_clock::now()};
            ++next;
        }
        int status = 0;
        rusage usage{};
        // wait4 reports the resource usage of just the child it collects, which gives a peak
        // memory per run. WNOHANG makes it return 0 while all are still running, so that the time
        // limit can be checked.
        const pid_t pid = wait4(-1, &status, WNOHANG, &usage);
        if (pid <= 0) {
            const auto now = std::chrono::steady_clock::now();
            for (auto &[p, r] : running)
                if (!r.killed &&
                    std::chrono::duration<double>(now - r.start).count() > kMaxSeconds) {
                    // The child stays in the map until wait4 collects it; the flag prevents a
                    // second kill meanwhile. Its outcome then shows SIGKILL and no exit code.
                    kill(p, SIGKILL);
                    r.killed = true;
                }
            // Keeps the polling from using up a processor. Measured times can be too long by about
            // this pause.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        // A copy, since the entry is erased on the next line.
        const Running r = running[pid];
        running.erase(pid);
        Outcome &o = out[r.index];
        o.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - r.start).count();
        o.exited = WIFEXITED(status);
        o.code = o.exited ? WEXITSTATUS(status) : -1;
        o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        o.rss_kb = usage.ru_maxrss;  // counts the pages shared with this process before exec: an
                                     // upper bound
        o.errors = lumi_test::file_text(dir + "/err" + std::to_string(r.index));
        std::remove((dir + "/out.wav" + std::to_string(r.index)).c_str());
    }
    return out;
}

// Builds the damaged images, writes them out, runs them all and only then judges the outcomes. The
// raw voice gets every kind of damage, the two coded voices only a selection.
TEST(DamagedDatabases, SayNeverTakesTheProcessDown) {
    std::vector<Case> cases;
    {
        const std::string raw = database_of(lumi_test::small_voice(lumi_tools::Coding::kRaw));
        Damager d("raw", lumi_test::file_bytes(raw));
        d.flips(12);
        d.unit_fields();
        d.frame_tables();
        d.index_fields();
        d.info_fields();
        d.header_fields();
        d.table_fields();
        d.directory_fields();
        d.unit_tables();
        d.truncations();
        d.misaligned_sections();
        cases = std::move(d.cases());
    }
    // The coded voices: what their decoders read.
    for (auto [tag, coding] : {std::pair{"vorbis", lumi_tools::Coding::kVorbis},
                               std::pair{"masked_vorbis", lumi_tools::Coding::kMaskedVorbis}}) {
        const std::string path = database_of(lumi_test::small_voice(coding));
        Damager d(tag, lumi_test::file_bytes(path));
        d.flips(8);
        d.frame_tables();
        // A second Damager collects all unit field cases so that they can be filtered by name; of
        // its 99 cases 39 are kept. The dots in the patterns tie them to a whole name part. Both
        // use the same tag, so their case names must not overlap.
        Damager fields(tag, lumi_test::file_bytes(path));
        fields.unit_fields();
        // The fields the decoders see: offsets, sizes and sample counts.
        for (Case &c : fields.cases())
            if (c.name.find(".samples.") != std::string::npos ||
                c.name.find(".audio_bytes.") != std::string::npos ||
                c.name.find(".audio_offset.") != std::string::npos)
                d.cases().push_back(std::move(c));
        for (Case &c : d.cases()) cases.push_back(std::move(c));
    }
    // Guards against a test that passes because the fixture yielded hardly any cases.
    ASSERT_GE(cases.size(), 500u);

    const char *keep = std::getenv("LUMI_DAMAGED_DIR");
    const std::string dir = keep && *keep ? keep : lumi_test::temp_dir("damaged");
    // The result is not checked, as the directory may exist already.
    mkdir(dir.c_str(), 0755);
    std::vector<std::string> files;
    for (Case &c : cases) {
        // files, cases and later outcomes share one index. From here on only the name of a case is
        // used, its bytes being released below.
        files.push_back(dir + "/" + c.name);
        lumi_test::write_bytes(c.bytes, files.back());
        // The children's peak memory counts this process's pages until they
        // exec: keep it small.
        Bytes().swap(c.bytes);
    }
    // Between 2 and 4 runs at a time: 3 processors give 3, 16 give 4, and an unknown number,
    // reported as 0, gives 2.
    const int jobs =
        static_cast<int>(std::min(4u, std::max(2u, std::thread::hardware_concurrency())));
    const std::vector<Outcome> outcomes = say_all(files, dir, jobs);

    size_t spoken = 0, refused = 0;
    double slowest = 0;
    long largest = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Outcome &o = outcomes[i];
        // Adds the case name to every failure below. The checks are EXPECTs, so one bad case does
        // not hide the rest.
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(o.exited) << "signal " << o.signal << "\n" << o.errors.substr(0, 2000);
        EXPECT_TRUE(o.code == 0 || o.code == 1) << "exit " << o.code << "\n"
                                                << o.errors.substr(0, 2000);
        EXPECT_FALSE(sanitizer_report(o.errors)) << o.errors.substr(0, 4000);
        EXPECT_LE(o.seconds, kMaxSeconds);
        EXPECT_LE(o.rss_kb, kMaxRssKb);
        if (o.code == 1) {
            EXPECT_NE(o.errors, "") << "refused without a word";
        }
        // Adds 0 or 1. A run that was killed or ended with another code is in neither count, so
        // the two can add up to less than the number of cases.
        spoken += o.code == 0;
        refused += o.code == 1;
        slowest = std::max(slowest, o.seconds);
        largest = std::max(largest, o.rss_kb);
    }
    std::printf(
        "damaged databases: %zu; spoken %zu, refused with a message %zu; slowest %.2f s, "
        "largest %.0f MB\n",
        cases.size(), spoken, refused, slowest, largest / 1024.0);
}

}  // namespace
