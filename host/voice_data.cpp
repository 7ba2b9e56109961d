/*
 * Opens a voice's unit database for reading, in place from the mapped file where alignment allows.
 * Opening first validates the header, directory and section bounds, then binds the unit, target,
 * join and pitch-mark tables, then checks each unit against them, and last works out the log f0 of
 * the edges. A fast yes-or-no check handles the ordinary units, and a slower one runs only to word
 * the fault of a unit that failed. The verdicts are kept per unit, and the pitch-mark and voicing
 * accessors consult them, returning nothing for a faulty unit. The remaining accessors index
 * directly, so they rely on a successful open and a valid unit number.
 */
#include "host/voice_data.h"

#include <sys/mman.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/val.h"
#include "host/join_cost.h"
#include "lumi/audio.h"
#include "lumi/unitsel.h"

using namespace lumi;

namespace lumi_host {

namespace {

// The directory entry of that name, copied out of the mapping.
bool directory_entry(const diphonedb *db, const char *name, DirectoryEntry &out) {
    // Entries are addressed as bytes and copied with memcpy, so the directory may start at any
    // alignment. On a miss, `out` holds the last entry looked at, so callers must go by the return
    // value.
    const auto *dir = static_cast<const uint8_t *>(db->directory);
    for (uint64_t i = 0; dir && i < db->directory_count; ++i) {
        std::memcpy(&out, dir + i * sizeof(DirectoryEntry), sizeof out);
        // The comparison stops at the field's eight bytes, so a name that fills it, such as
        // "joinfeat", matches without a terminator.
        if (std::strncmp(out.name, name, sizeof out.name) == 0) return true;
    }
    return false;
}

// Units checked together, and the most bytes of their audio records read
// from the file for them in one piece.
constexpr uint64_t kCheckBatch = 256;
constexpr uint64_t kCheckReadBytes = uint64_t{4} << 20;

// Reads bytes [at, at + bytes) of the open file into `out` (at least
// kCheckReadBytes long); false on any failure or short read.
bool read_file(int fd, uint64_t at, uint64_t bytes, uint8_t *out) {
    if (fd < 0) return false;
    for (uint64_t done = 0; done < bytes;) {
        // pread takes its own position and leaves the descriptor's file offset alone. It may
        // return fewer bytes than asked, hence the loop.
        const ssize_t got = pread(fd, out + done, bytes - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended before the range did. The caller then falls back to reading
        // through the mapping.
        if (got <= 0) return false;
        done += static_cast<uint64_t>(got);
    }
    return true;
}

// Gives the pages of the mapping that lie wholly inside bytes [from, to)
// back to the kernel: the file is mapped read-only and never changes under
// the voice, so a later read faults the same bytes in again from the page
// cache. Keeps the open-time checks from leaving the whole file resident.
void release_pages(const uint8_t *from, const uint8_t *to) {
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // The start rounds up and the end rounds down, so pages shared with neighbouring data stay.
    // With 4096-byte pages, bytes 5000 to 13000 release only 8192 to 12288.
    const uintptr_t lo = (reinterpret_cast<uintptr_t>(from) + page - 1) / page * page;
    const uintptr_t hi = reinterpret_cast<uintptr_t>(to) / page * page;
    // A range that holds no whole page can give hi below lo, and the unsigned difference would
    // then wrap to a huge length.
    if (hi > lo) madvise(reinterpret_cast<void *>(lo), hi - lo, MADV_DONTNEED);
}

// %g drops trailing zeros, so 5.0 prints as "5" where std::to_string would give "5.000000".
std::string seconds_text(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

// Word i, not byte i, low byte first: bytes 34 12 (hex) give 0x1234. Going byte by byte puts no
// alignment demand on p.
uint32_t u16_at(const uint8_t *p, uint64_t i) {
    return static_cast<uint32_t>(p[2 * i] | (p[2 * i + 1] << 8));
}

// The codings whose records start with a frame table of u16 words, read in
// place by their decoders.
bool has_frame_table(int coding) {
    return coding == AUDIO_CODING_RAW || coding == AUDIO_CODING_VORBIS;
}

}  // namespace

// Compares against the room left after p instead of adding, so a huge byte count cannot wrap
// round. With a length of 100 and p at offset 90, 10 bytes fit and 11 do not. Zero bytes exactly
// at the end pass.
bool VoiceData::inside(const void *p, uint64_t bytes) const {
    const auto *base = static_cast<const uint8_t *>(db_->db->mapping->start);
    const auto *q = static_cast<const uint8_t *>(p);
    const uint64_t length = db_->db->mapping->length;
    return q >= base && static_cast<uint64_t>(q - base) <= length &&
           bytes <= length - static_cast<uint64_t>(q - base);
}

// Gives 0 until open() has found a database. After that it reads the header at the start of the
// mapping.
int VoiceData::coding() const {
    if (!db_) return 0;
    const auto *header = static_cast<const voxdb_header *>(db_->db->mapping->start);
    return header->coding;
}

// At 16000 samples a second the bound is 80000.
uint32_t VoiceData::max_unit_samples() const {
    return static_cast<uint32_t>(kMaxUnitSeconds * sample_rate());
}

// Every field of the unit's record that the host or a decoder relies on,
// against the mapping and the other tables.
std::string VoiceData::check_unit(uint32_t u, const uint8_t *record) const {
    // Tests run in order and the first failure is returned. The order matters: the range test
    // comes before anything reads the record, and the mark range test before anything reads the
    // marks.
    const UnitRecord &r = units_[u];
    const auto *base = static_cast<const uint8_t *>(db_->db->mapping->start);
    // Summed in 64 bits, since two 32-bit fields can add up to more than 32 bits hold.
    const uint64_t end = uint64_t{r.audio_offset} + r.audio_bytes;
    if (r.audio_offset < VOXDB_HEADER_SIZE || !inside(base + r.audio_offset, r.audio_bytes))
        return "audio record (bytes " + std::to_string(r.audio_offset) + " to " +
               std::to_string(end) + ") lies outside the file";
    if (r.samples > max_unit_samples())
        return "sample count " + std::to_string(r.samples) + " is beyond the bound of " +
               std::to_string(max_unit_samples()) + " (" + seconds_text(kMaxUnitSeconds) + " s)";
    if (r.middle > r.samples)
        return "middle " + std::to_string(r.middle) + " lies beyond its " +
               std::to_string(r.samples) + " samples";
    // A unit exactly as long as its two margins passes, with an own span of zero samples.
    if (uint64_t{margin_} * 2 > r.samples)
        return "its " + std::to_string(r.samples) + " samples do not hold the margins of " +
               std::to_string(margin_) + " on either side";
    const int coding = this->coding();
    if (has_frame_table(coding)) {
        if (r.audio_offset % 2 != 0)
            return "audio record at byte " + std::to_string(r.audio_offset) +
                   " is not 2-byte aligned";
        const uint8_t *rec = record ? record : base + r.audio_offset;
        if (r.audio_bytes < 2) return "audio record has no frame table";
        const uint32_t n = u16_at(rec, 0);
        // The table is a count word and then one word per frame, so 3 frames need 8 bytes.
        if (2 + 2 * uint64_t{n} > r.audio_bytes)
            return "frame table of " + std::to_string(n) + " frames runs past its record";
        // Each word is the running sample count at the end of its frame: ends 100, 250, 400
        // describe a 400-sample unit. An empty table leaves 0 here and so matches only a unit with
        // no samples.
        uint32_t last = 0;
        for (const uint8_t *p = rec + 2, *end = rec + 2 + 2 * uint64_t{n}; p != end; p += 2) {
            const uint32_t e = static_cast<uint32_t>(p[0] | (p[1] << 8));
            if (e < last) return "frame ends decrease";
            last = e;
        }
        if (last != r.samples)
            return "frame table gives " + std::to_string(last) + " samples, the record " +
                   std::to_string(r.samples);
        // Raw samples follow the table at two bytes each: 3 frames and 400 samples need 2 + 6 +
        // 800 = 808 bytes.
        if (coding == AUDIO_CODING_RAW &&
            2 + 2 * uint64_t{n} + 2 * uint64_t{last} > r.audio_bytes)
            return "samples run past its record";
    }
    if (uint64_t{r.first_mark} + r.mark_count > mark_count_)
        return "pitch marks " + std::to_string(r.first_mark) + " to " +
               std::to_string(uint64_t{r.first_mark} + r.mark_count) +
               " lie outside the pitch-mark array";
    const uint32_t *marks = marks_.data() + r.first_mark;
    // Sound marks never decrease and the last lies within the samples; only a
    // unit that fails that is walked again for the mark to name.
    const uint32_t count = r.mark_count;
    bool decrease = false;
    for (uint32_t k = 1; k < count; ++k) decrease |= marks[k] < marks[k - 1];
    if (!decrease && (count == 0 || marks[count - 1] <= r.samples)) return "";
    uint32_t previous = 0;
    for (uint32_t k = 0; k < r.mark_count; ++k) {
        const uint32_t m = marks[k];
        if (m > r.samples || m < previous)
            return "pitch mark " + std::to_string(k) + " (" + std::to_string(m) +
                   ") is out of order or outside its " + std::to_string(r.samples) + " samples";
        previous = m;
    }
    return "";
}

// The checks of check_unit as one yes or no, with what they read of the
// database looked up once: it passes exactly the units check_unit finds
// sound, and only a unit it fails is checked again for the message.
struct VoiceData::SoundCheck {
    // Start and length of the mapped file, which audio offsets count from.
    const uint8_t *base;
    uint64_t length;
    uint32_t max_samples, margin;
    // These two say which audio checks apply. `raw` is consulted only when `frame_table` is set,
    // as it is for raw coding.
    bool frame_table, raw;
    uint64_t mark_count;
    const uint32_t *marks;

    // The same test as inside(), on offsets instead of pointers. The first comparison keeps the
    // subtraction from going below zero.
    bool in_file(const UnitRecord &r) const {
        return r.audio_offset <= length && r.audio_bytes <= length - r.audio_offset;
    }

    // Must accept and reject exactly as check_unit does, so a rule changed in one has to change in
    // the other. A stricter check_unit would go unnoticed, because units passed here never reach
    // it.
    bool sound(const UnitRecord &r, const uint8_t *record) const {
        if (r.audio_offset < VOXDB_HEADER_SIZE || !in_file(r) || r.samples > max_samples ||
            r.middle > r.samples || uint64_t{margin} * 2 > r.samples)
            return false;
        if (frame_table) {
            if (r.audio_offset % 2 != 0 || r.audio_bytes < 2) return false;
            const uint8_t *rec = record ? record : base + r.audio_offset;
            const uint32_t n = u16_at(rec, 0);
            if (2 + 2 * uint64_t{n} > r.audio_bytes) return false;
            uint32_t last = 0;
            bool decrease = false;
            // Word 0 is the frame count, so frame ends are words 1 to n.
            for (uint32_t k = 1; k <= n; ++k) {
                const uint32_t e = u16_at(rec, k);
                decrease |= e < last;
                last = e;
            }
            if (decrease || last != r.samples) return false;
            if (raw && 2 + 2 * uint64_t{n} + 2 * uint64_t{last} > r.audio_bytes) return false;
        }
        if (uint64_t{r.first_mark} + r.mark_count > mark_count) return false;
        const uint32_t *m = marks + r.first_mark;
        const uint32_t count = r.mark_count;
        // Once the marks are known not to decrease, the last is the largest, so it alone needs
        // comparing with the sample count.
        return !marks_decrease(m, count) && (count == 0 || m[count - 1] <= r.samples);
    }

    // Whether any of the n marks is below the one before it.
    static bool marks_decrease(const uint32_t *m, uint32_t n) {
        // Starts at the second mark, since each is compared with its predecessor. Zero or one mark
        // gives no pair and counts as not decreasing.
        uint32_t k = 1;
        bool decrease = false;
#if defined(__SSE2__)
        // Four pairs at a time, compared as unsigned (the sign bits flipped).
        const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
        // SSE2 compares 32-bit integers only as signed, where 0x80000000 would rank below 1.
        // Flipping the top bit of both sides restores the unsigned order.
        __m128i any = _mm_setzero_si128();
        // With 10 marks, the rounds cover k = 1 to 4 and 5 to 8, and k = 9 is left to the loop
        // below. The bound keeps both loads within the n marks.
        for (; k + 4 <= n; k += 4) {
            const __m128i cur = _mm_xor_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(m + k)), flip);
            const __m128i prev = _mm_xor_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(m + k - 1)), flip);
            any = _mm_or_si128(any, _mm_cmpgt_epi32(prev, cur));
        }
        decrease = _mm_movemask_epi8(any) != 0;
#endif
        for (; k < n; ++k) decrease |= m[k] < m[k - 1];
        return decrease;
    }
};

// Needs the unit and mark tables, the mark count and the margin already set, as open() does before
// the call.
void VoiceData::check_units(FaultReport report) {
    const uint64_t n = info_.unit_count;
    const auto *base = static_cast<const uint8_t *>(db_->db->mapping->start);
    // Only the frame-table codings' checks read unit audio.
    const bool reads_audio = has_frame_table(coding());
    const int fd = static_cast<int>(db_->db->mapping->file);
    std::unique_ptr<uint8_t[]> buffer;  // not zero-filled: every byte read is read from the file
    const SoundCheck check{base,
                           db_->db->mapping->length,
                           max_unit_samples(),
                           margin_,
                           reads_audio,
                           coding() == AUDIO_CODING_RAW,
                           mark_count_,
                           marks_.data()};
    // Every unit starts as not sound and earlier faults are dropped, so opening again carries
    // nothing over.
    sound_.assign(n, 0);
    faults_.clear();
    for (uint64_t first = 0; first < n; first += kCheckBatch) {
        const uint64_t last = std::min(n, first + kCheckBatch);
        // The batch's audio records, read from the file in one piece when
        // they lie together: the mapping's pages are then never touched.
        uint64_t lo = UINT64_MAX, hi = 0;
        for (uint64_t u = first; reads_audio && u < last; ++u) {
            const UnitRecord &r = units_[u];
            // A record outside the file is left out of the range, or its offset would stretch the
            // read past the end.
            if (!check.in_file(r)) continue;
            lo = std::min<uint64_t>(lo, r.audio_offset);
            hi = std::max(hi, uint64_t{r.audio_offset} + r.audio_bytes);
        }
        bool read = false;
        // Fails when the coding needs no audio, when no record adds any bytes, or when the records
        // are spread over more than 4 MiB. In the last case the checks read through the mapping.
        if (hi > lo && hi - lo <= kCheckReadBytes) {
            if (!buffer) buffer.reset(new uint8_t[kCheckReadBytes]);
            read = read_file(fd, lo, hi - lo, buffer.get());
        }
        for (uint64_t u = first; u < last; ++u) {
            const UnitRecord &r = units_[u];
            const uint8_t *record =
                read && check.in_file(r) ? buffer.get() + (r.audio_offset - lo) : nullptr;
            if (check.sound(r, record)) {
                sound_[u] = 1;
                continue;
            }
            std::string fault = check_unit(static_cast<uint32_t>(u), record);
            // check_unit has the final word: a unit it finds no fault with counts as sound.
            if (fault.empty()) {
                sound_[u] = 1;
                continue;
            }
            if (report == FaultReport::kPrint && faults_.size() < kReportedFaults)
                std::fprintf(stderr,
                             "warning: unit %llu of the database: %s; it is treated as missing\n",
                             static_cast<unsigned long long>(u), fault.c_str());
            // Units are visited in rising order, which keeps the list sorted for the binary search
            // in unit_fault().
            faults_.emplace_back(static_cast<uint32_t>(u), std::move(fault));
        }
        // Records read through the mapping instead: their pages given back.
        if (!read && hi > lo) release_pages(base + lo, base + hi);
    }
    if (report == FaultReport::kPrint && faults_.size() > kReportedFaults)
        std::fprintf(stderr,
                     "warning: %u of the database's %llu units are faulty and treated as missing "
                     "(lumi db check lists them all)\n",
                     faulty_units(), static_cast<unsigned long long>(n));
}

// A sound unit and a number out of range both give the same empty string, so this cannot tell them
// apart; unit_ok() can.
const std::string &VoiceData::unit_fault(uint32_t u) const {
    static const std::string kSound;
    const auto at = std::lower_bound(faults_.begin(), faults_.end(), u,
                                     [](const auto &f, uint32_t x) { return f.first < x; });
    return at != faults_.end() && at->first == u ? at->second : kSound;
}

// The open flag falls first and rises only at the end, so after any failure unit_count() and
// join_dims() give 0.
bool VoiceData::open(const voice *v, std::string &error, FaultReport report) {
    open_ = false;
    const val *d = featureset_get(v ? v->features : nullptr, "diphonedb");
    if (!d || d->type != VT_DIPHONEDB || !d->v.p) {
        error = "the voice has no database";
        return false;
    }
    db_ = static_cast<const diphonedb *>(d->v.p);
    const voxdb *vdb = db_->db;
    if (!vdb->info || vdb->info_size < sizeof(VoiceInfo)) {
        error = "the database has no voice information the host can read";
        return false;
    }
    std::memcpy(&info_, vdb->info, sizeof info_);
    if (std::memcmp(info_.magic, "LUMI", 4) != 0 || info_.version != kLayoutVersion) {
        error = "the database has no voice information the host can read";
        return false;
    }
    const uint64_t n = info_.unit_count;
    // The tables are indexed as arrays of these structs, so a different record size would misplace
    // every unit after the first. The phone-name size is computed in 64 bits so a large count
    // cannot wrap.
    if (info_.unit_record_bytes != sizeof(UnitRecord) ||
        info_.unit_target_bytes != sizeof(UnitTargets) ||
        vdb->info_size < sizeof(VoiceInfo) + uint64_t{info_.phone_count} * kPhoneNameBytes) {
        error = "the database's voice information does not match this host";
        return false;
    }
    std::vector<std::string> names;
    const char *table = static_cast<const char *>(vdb->info) + sizeof(VoiceInfo);
    for (uint32_t p = 0; p < info_.phone_count; ++p)
        names.emplace_back(table + p * kPhoneNameBytes,
                           strnlen(table + p * kPhoneNameBytes, kPhoneNameBytes));
    const val *ps = featureset_get(v->features, "phoneset");
    phones_ = PhoneTable(
        ps && ps->type == VT_PHONESET ? static_cast<const phoneset *>(ps->v.p) : nullptr, names);

    DirectoryEntry jf{}, pm{};
    if (!directory_entry(db_, "joinfeat", jf) || !directory_entry(db_, "pmarks", pm) ||
        jf.values[1] != info_.join_dims) {
        error = "the database's directory lacks its join features or pitch marks";
        return false;
    }
    // f0 and energy at least; the bound keeps the table's size from
    // overflowing whatever the unit count.
    if (info_.join_dims <= static_cast<uint32_t>(kJoinEnergy) || info_.join_dims > kMaxJoinDims) {
        error = "the database's join feature dimension " + std::to_string(info_.join_dims) +
                " is outside " + std::to_string(kJoinEnergy + 1) + " to " +
                std::to_string(kMaxJoinDims);
        return false;
    }
    const auto *s6 = static_cast<const uint8_t *>(db_->section6);
    mark_count_ = pm.values[1];
    // Two edges per unit: 1000 units of 14 floats make 28000 floats. With at most 1024 floats an
    // edge and a 32-bit unit count, the byte size stays below 2^45.
    const uint64_t join_floats = n * 2 * info_.join_dims;
    // These bounds must hold before the assigns below, which may copy whole tables out of the
    // mapping.
    if (!inside(db_->section4, n * sizeof(UnitRecord)) ||
        !inside(db_->section5, n * sizeof(UnitTargets)) ||
        !inside(s6 + jf.values[0], join_floats * sizeof(float)) ||
        !inside(s6 + pm.values[0], mark_count_ * sizeof(uint32_t))) {
        error = "the database's unit tables do not fit in the file";
        return false;
    }
    // Margins and the voicing of the pitch marks, in databases that have them.
    DirectoryEntry mg{};
    // Cleared first, so a database without the entry does not inherit values from an earlier open.
    margin_ = 0;
    voiced_.clear();
    if (directory_entry(db_, "margin", mg)) {
        // The voicing array runs parallel to the pitch marks, one byte each, so its count must
        // equal theirs.
        if (mg.values[2] != mark_count_ || !inside(s6 + mg.values[1], mark_count_)) {
            error = "the database's margin entry does not fit its pitch marks";
            return false;
        }
        margin_ = mg.values[0];
        voiced_.assign(s6 + mg.values[1], mark_count_);
    }
    units_.assign(db_->section4, n);
    targets_.assign(db_->section5, n);
    joins_.assign(s6 + jf.values[0], join_floats);
    marks_.assign(s6 + pm.values[0], mark_count_);

    check_units(report);
    // Two values per unit, left then right: the right edge of unit 3 is at index 7. Faulty units
    // are filled in too, which keeps the indexing uniform.
    log_f0_.resize(n * 2);
    for (uint64_t u = 0; u < n; ++u)
        for (int side = 0; side < 2; ++side)
            log_f0_[u * 2 + static_cast<uint64_t>(side)] =
                lumi_host::edge_log_f0(edge(static_cast<uint32_t>(u), side));
    open_ = true;
    return true;
}

// False for a null or empty entry and for one that runs past the last unit, leaving first and
// count untouched. With 100 units, first 90 and count 20 is refused.
bool VoiceData::units_of(const void *index_entry, uint32_t &first, uint32_t &count) const {
    if (!index_entry) return false;
    IndexEntry e;
    std::memcpy(&e, index_entry, sizeof e);
    if (uint64_t{e.first_unit} + e.unit_count > unit_count() || e.unit_count == 0) return false;
    first = e.first_unit;
    count = e.unit_count;
    return true;
}

std::span<const uint32_t> VoiceData::pitch_mark_span(uint32_t u) const {
    // The mark range was verified only for units that passed, so a faulty unit gets an empty span
    // instead of an unchecked one.
    if (!unit_ok(u)) return {};
    const UnitRecord &r = units_[u];
    return {marks_.data() + r.first_mark, r.mark_count};
}

std::vector<uint32_t> VoiceData::pitch_marks(uint32_t u) const {
    const std::span<const uint32_t> m = pitch_mark_span(u);
    return std::vector<uint32_t>(m.begin(), m.end());
}

std::span<const uint8_t> VoiceData::marks_voiced_span(uint32_t u) const {
    if (voiced_.empty() || !unit_ok(u)) return {};
    // Indexed like the pitch marks, so element k here describes mark k of pitch_mark_span().
    const UnitRecord &r = units_[u];
    return {voiced_.data() + r.first_mark, r.mark_count};
}

std::vector<uint8_t> VoiceData::marks_voiced(uint32_t u) const {
    const std::span<const uint8_t> v = marks_voiced_span(u);
    return std::vector<uint8_t>(v.begin(), v.end());
}

// Does no checking of its own: callers need an open database and should ask unit_ok() first, since
// a faulty unit's offset may point outside the file.
const uint8_t *VoiceData::audio(uint32_t u) const {
    return static_cast<const uint8_t *>(db_->db->mapping->start) + units_[u].audio_offset;
}

}  // namespace lumi_host
