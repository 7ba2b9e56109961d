// Database file writer; see voxdb_writer.h.
#include "voxdb_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <set>

#include "audio/audio.h"

using namespace lumi;

namespace lumi_tools {

// Low byte first: 0x1234 is appended as 34 12.
void put_u16(std::vector<uint8_t> &b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void put_u32(std::vector<uint8_t> &b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Replaces earlier content of the section and cancels an earlier remove_section. Empty bytes still
// give the section a table entry, of size 0.
void VoxdbWriter::set_section(uint32_t id, std::vector<uint8_t> bytes) {
    removed_.erase(std::remove(removed_.begin(), removed_.end(), id), removed_.end());
    sections_[id] = Section{std::move(bytes), 0};
}

// Only the size is stored, so a large section costs no memory until build() makes the image.
void VoxdbWriter::set_zero_section(uint32_t id, uint64_t size) {
    removed_.erase(std::remove(removed_.begin(), removed_.end(), id), removed_.end());
    sections_[id] = Section{{}, size};
}

// Erasing the content is not enough: lay_out() would add sections 2, 3, 4 and 7 again, so the id
// is remembered as removed.
void VoxdbWriter::remove_section(uint32_t id) {
    sections_.erase(id);
    if (std::find(removed_.begin(), removed_.end(), id) == removed_.end()) removed_.push_back(id);
}

// A repeated name appends to the units it already has. Diphones themselves are written in the
// map's name order, whatever the order of the calls.
void VoxdbWriter::add_diphone(const std::string &n, std::vector<VoxdbUnit> units) {
    auto &list = diphones_[n];
    for (auto &u : units) list.push_back(std::move(u));
}

// Entries keep the order of the calls; names are cut to 8 bytes when written.
void VoxdbWriter::add_directory_entry(const std::string &n, std::array<uint32_t, 6> values) {
    directory_.emplace_back(n, values);
}

// Has no effect on a "CDXV" file, which has no table to extend.
void VoxdbWriter::add_table_entry(voxdb_section entry) { extra_entries_.push_back(entry); }

// The plan of a file: its head, and where each run of bytes goes. Blobs point into the writer's
// own units and sections or into generated, so the writer must not change while a Layout is in
// use.
struct VoxdbWriter::Layout {
    std::vector<uint8_t> head;  // header and table
    struct Blob {
        uint64_t offset;
        const std::vector<uint8_t> *bytes;
    };
    std::vector<Blob> blobs;
    std::deque<std::vector<uint8_t>> generated;  // generated sections (stable addresses)
    uint64_t total = 0;
};

// Rounds up to a multiple of 4: 13 becomes 16, and 16 stays.
static uint64_t align4(uint64_t x) { return (x + 3) & ~static_cast<uint64_t>(3); }

// Fixes every offset before a byte is written, so that build() and write() produce the same file
// from one plan. The order is head, unit audio, then sections by id, each start aligned to 4
// bytes.
bool VoxdbWriter::lay_out(Layout *out, std::string *error) const {
    auto fail = [&](const std::string &m) {
        if (error) *error = m;
        return false;
    };
    if (name.size() > 31) return fail("database name longer than 31 bytes");
    auto removed = [&](uint32_t id) {
        return std::find(removed_.begin(), removed_.end(), id) != removed_.end();
    };

    // The sections to write, in id order: the given ones, the generated ones
    // (index, unit records, directory) and an empty set-up section.
    struct Planned {
        uint32_t id;
        const std::vector<uint8_t> *bytes;
        uint64_t size;
    };
    std::vector<Planned> planned;
    std::set<uint32_t> ids;
    for (const auto &[id, s] : sections_) ids.insert(id);
    // These four get an entry even when nothing was set for them. Section 2 has no generator
    // below, so it comes out empty.
    for (uint32_t id : {2u, 3u, 4u, 7u})
        if (!removed(id)) ids.insert(id);
    // The "CDXV" header stores offsets in slots indexed by id, so an id outside 1 to 7 would have
    // no slot.
    if (!ddxv)
        for (uint32_t id : ids)
            if (id < 1 || id > 7) return fail("a \"CDXV\" file holds sections 1 to 7 only");

    // Unit records and the index come from the diphones.
    uint32_t unit_count = 0;
    std::set<uint32_t> recordings;
    for (const auto &[n, units] : diphones_) {
        // The index name field has 12 bytes, so 11 leaves room for a closing zero.
        if (n.empty() || n.size() > 11) return fail("diphone name \"" + n + "\" not 1 to 11 bytes");
        unit_count += static_cast<uint32_t>(units.size());
        for (const auto &u : units) recordings.insert(u.recording);
    }

    // The table's size must be known before anything is placed after it, so this count has to
    // match the entries appended at the end. Four sections and one extra entry take 60 bytes after
    // the header.
    uint64_t table_entries = ddxv ? ids.size() + extra_entries_.size() : 0;
    uint64_t pos = align4(VOXDB_HEADER_SIZE + 12 * table_entries);

    // Unit audio records come first, so any mapping of the sections covers them.
    std::vector<std::pair<uint32_t, uint32_t>> placed;  // offset, size per unit
    for (const auto &[n, units] : diphones_)
        for (const auto &u : units) {
            out->blobs.push_back({pos, &u.audio});
            // One entry per unit in diphone order. Section 4 is generated by the same nested loops
            // and picks these up by a running number, so the orders must stay equal.
            placed.emplace_back(static_cast<uint32_t>(pos), static_cast<uint32_t>(u.audio.size()));
            pos = align4(pos + u.audio.size());
        }

    for (uint32_t id : ids) {
        auto it = sections_.find(id);
        if (it != sections_.end()) {
            const Section &s = it->second;
            // A zero section has no bytes but still reserves its size.
            planned.push_back({id, &s.bytes, s.bytes.empty() ? s.zero_size : s.bytes.size()});
            continue;
        }
        std::vector<uint8_t> b;
        // Each entry is 20 bytes: name, first unit number, unit count. Diphones with 2 and 3 units
        // get first numbers 0 and 2. The map's order supplies the sorting of the index.
        if (id == 3) {
            uint32_t first = 0;
            for (const auto &[n, units] : diphones_) {
                size_t at = b.size();
                b.resize(at + 12, 0);
                std::memcpy(b.data() + at, n.data(), n.size());
                put_u32(b, first);
                put_u32(b, static_cast<uint32_t>(units.size()));
                first += static_cast<uint32_t>(units.size());
            }
        } else if (id == 4) {
            size_t k = 0;
            for (const auto &[n, units] : diphones_)
                for (const auto &u : units) {
                    put_u32(b, placed[k].first);
                    put_u32(b, placed[k].second);
                    put_u32(b, u.samples);
                    put_u32(b, u.middle);
                    put_u32(b, u.recording);
                    put_u32(b, u.position);
                    put_u32(b, u.first_pitchmark);
                    put_u16(b, u.pitchmarks);
                    // Fills the record up to the 32 bytes that readers step by.
                    put_u16(b, 0);
                    k++;
                }
        } else if (id == 7) {
            // An entry is 32 bytes: a zero-padded name of 8 bytes, with no closing zero when all 8
            // are used, and six numbers.
            auto entry = [&](const std::string &n, const std::array<uint32_t, 6> &v) {
                size_t at = b.size();
                b.resize(at + 8, 0);
                std::memcpy(b.data() + at, n.data(), std::min<size_t>(n.size(), 8));
                for (uint32_t x : v) put_u32(b, x);
            };
            entry("content",
                  {unit_count, static_cast<uint32_t>(diphones_.size()),
                   static_cast<uint32_t>(recordings.size()), static_cast<uint32_t>(coding),
                   static_cast<uint32_t>(sample_rate), 0});
            for (const auto &[n, v] : directory_) entry(n, v);
        }
        // The bytes move to their final place before their address is taken.
        out->generated.push_back(std::move(b));
        planned.push_back({id, &out->generated.back(), out->generated.back().size()});
    }

    std::vector<voxdb_section> table;
    for (const Planned &p : planned) {
        table.push_back({p.id, static_cast<uint32_t>(pos), static_cast<uint32_t>(p.size)});
        // A zero section adds no blob; only pos moves past it, which leaves the gap that reads as
        // zeros.
        if (!p.bytes->empty()) out->blobs.push_back({pos, p.bytes});
        pos = align4(pos + p.size);
    }
    // Offsets were already narrowed to 32 bits above, but positions only grow, so if the last one
    // fits, so did all before it.
    if (pos > UINT32_MAX) return fail("database larger than 4 GiB");
    out->total = pos;

    voxdb_header h;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.magic, ddxv ? "DDXV" : "CDXV", 4);
    std::memcpy(h.name, name.data(), name.size());
    h.sample_rate = sample_rate;
    h.coding = coding;
    h.checksum = checksum;
    if (ddxv) {
        // Extra entries are neither placed nor checked, but they count towards the table's length.
        for (const auto &e : extra_entries_) table.push_back(e);
        h.u.table.version = 1;
        h.u.table.count = static_cast<uint32_t>(table.size());
    } else {
        for (const auto &e : table) {
            // Section 1 uses pairs 0 and 1, section 7 uses 12 and 13. Removed sections keep the
            // zeros from the memset.
            h.u.pairs[2 * (e.id - 1)] = e.offset;
            h.u.pairs[2 * (e.id - 1) + 1] = e.size;
        }
    }
    const uint8_t *hb = reinterpret_cast<const uint8_t *>(&h);
    out->head.assign(hb, hb + sizeof h);
    if (ddxv)
        for (const auto &e : table) {
            put_u32(out->head, e.id);
            put_u32(out->head, e.offset);
            put_u32(out->head, e.size);
        }
    return true;
}

std::vector<uint8_t> VoxdbWriter::build(std::string *error) const {
    Layout l;
    if (!lay_out(&l, error)) return {};
    // Starting from zeros takes care of alignment gaps and zero sections.
    std::vector<uint8_t> image(l.total, 0);
    std::memcpy(image.data(), l.head.data(), l.head.size());
    for (const auto &b : l.blobs)
        std::memcpy(image.data() + b.offset, b.bytes->data(), b.bytes->size());
    return image;
}

bool VoxdbWriter::write(const std::string &path, std::string *error) const {
    Layout l;
    // The plan is made before the file is opened, because opening truncates: invalid content
    // leaves an existing file as it was.
    if (!lay_out(&l, error)) return false;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // pwrite may write less than asked, so the loop continues from where it stopped. Positioned
    // writes skip over the gaps, which can stay holes.
    auto put = [&](uint64_t at, const uint8_t *p, size_t n) {
        while (n > 0) {
            ssize_t w = pwrite(fd, p, n, static_cast<off_t>(at));
            if (w <= 0) return false;
            p += w;
            at += static_cast<uint64_t>(w);
            n -= static_cast<size_t>(w);
        }
        return true;
    };
    bool ok = put(0, l.head.data(), l.head.size());
    for (const auto &b : l.blobs) ok = ok && put(b.offset, b.bytes->data(), b.bytes->size());
    // Nothing is written for a zero section or padding at the end, so the length has to be set
    // explicitly.
    ok = ok && ftruncate(fd, static_cast<off_t>(l.total)) == 0;
    // close() comes first in the expression so that it runs even after a failed write; its own
    // failure also counts.
    ok = (close(fd) == 0) && ok;
    if (!ok && error) *error = "cannot write " + path + ": " + std::strerror(errno);
    return ok;
}

std::vector<uint8_t> raw_unit_record(const std::vector<uint16_t> &frame_ends,
                                     const std::vector<int16_t> &samples) {
    std::vector<uint8_t> b;
    put_u16(b, static_cast<uint16_t>(frame_ends.size()));
    for (uint16_t e : frame_ends) put_u16(b, e);
    // The cast keeps the two's complement bits: -2 is stored as FE FF.
    for (int16_t s : samples) put_u16(b, static_cast<uint16_t>(s));
    return b;
}

std::vector<uint8_t> vorbis_unit_record(const std::vector<uint16_t> &frame_ends,
                                        const std::vector<std::vector<uint8_t>> &packets) {
    std::vector<uint8_t> b;
    put_u16(b, static_cast<uint16_t>(frame_ends.size()));
    for (uint16_t e : frame_ends) put_u16(b, e);
    // Readers skip these 4 bytes to reach the first packet, so they must be present even though
    // their value is not used.
    put_u32(b, 0);
    for (const auto &p : packets) {
        put_u16(b, static_cast<uint16_t>(p.size()));
        b.insert(b.end(), p.begin(), p.end());
    }
    return b;
}

// Unlike the coding 8 record, this one has no frame table: it starts with the first packet's
// length.
std::vector<uint8_t> masked_vorbis_unit_data(const std::vector<std::vector<uint8_t>> &packets,
                                             int32_t key) {
    uint8_t window[8] = {};
    unit_audio_mask_key(window, key);
    std::vector<uint8_t> b;
    for (const auto &p : packets) {
        // The length stays unmasked, so a reader can step over packets without the key.
        b.push_back(static_cast<uint8_t>(p.size()));
        size_t at = b.size();
        b.insert(b.end(), p.begin(), p.end());
        // The same call masks here and unmasks in the reader.
        unit_audio_unmask(window, b.data() + at, p.size());
    }
    return b;
}

std::vector<uint8_t> vorbis_setup_blob(const std::vector<std::vector<uint8_t>> &headers,
                                       bool masked, int32_t key) {
    std::vector<uint8_t> b;
    for (const auto &p : headers) {
        put_u16(b, static_cast<uint16_t>(p.size()));
        b.insert(b.end(), p.begin(), p.end());
    }
    // Masking comes last and covers the lengths too, so a reader has to unmask the whole blob
    // before it can split it.
    if (masked) {
        uint8_t window[8] = {};
        unit_audio_mask_key(window, key);
        unit_audio_unmask(window, b.data(), b.size());
    }
    return b;
}

}  // namespace lumi_tools
