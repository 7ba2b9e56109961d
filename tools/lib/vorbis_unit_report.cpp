/*
 * Tallies the packets of a Vorbis-coded database without decoding any audio. The set-up packets
 * are fed to Tremor once, and the vorbis_info they fill then gives the block size of every audio
 * packet. Unit records are walked with the same packet reader as the set-up, and a record that
 * does not parse is counted as bad without ending the scan.
 */
#include "vorbis_unit_report.h"

#include <tremor/ivorbiscodec.h>

#include <cstring>
#include <vector>

#include "audio/audio.h"
#include "voxdb_reader.h"

namespace lumi_tools {

using lumi::next_unit_packet;
using lumi::unit_audio_mask_key;
using lumi::unit_audio_unmask;
using lumi::unit_packet;

namespace {

// The packet only borrows bytes, so the buffer must outlive its use. Tremor accepts the
// identification header only with bos set.
ogg_packet packet_of(const uint8_t *bytes, size_t n, bool bos) {
    ogg_packet op;
    std::memset(&op, 0, sizeof op);
    op.packet = const_cast<unsigned char *>(bytes);
    op.bytes = static_cast<long>(n);
    op.b_o_s = bos ? 1 : 0;
    return op;
}

}  // namespace

VorbisDatabaseReport vorbis_database_report(const voxdb *db, uint32_t units, bool masked) {
    VorbisDatabaseReport t;
    if (!db->audio_setup) return t;
    std::vector<uint8_t> blob(static_cast<const uint8_t *>(db->audio_setup),
                              static_cast<const uint8_t *>(db->audio_setup) + db->audio_setup_size);
    uint8_t window[8];
    unit_audio_mask_key(window, db->checksum);
    // The set-up is masked as one buffer, lengths included, so it must be unmasked before the
    // first length is read.
    if (masked) unit_audio_unmask(window, blob.data(), blob.size());
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_info_init(&vi);
    vorbis_comment_init(&vc);
    uint64_t pos = 0;
    t.ok = true;
    for (int i = 0; t.ok && i < 3; ++i) {
        unit_packet p;
        t.ok = next_unit_packet(blob.data(), blob.size(), &pos, 2, &p) == 1;
        if (!t.ok) break;
        ogg_packet op = packet_of(p.bytes, p.len, i == 0);
        t.ok = vorbis_synthesis_headerin(&vi, &vc, &op) == 0;
    }
    const uint8_t *base = static_cast<const uint8_t *>(db->mapping->start);
    std::vector<uint8_t> copy;
    for (uint32_t u = 0; t.ok && u < units; ++u) {
        const UnitInfo info = unit_info(db, u);
        ++t.units;
        if (static_cast<uint64_t>(info.offset) + info.size > db->mapping->length) {
            ++t.bad_units;
            continue;
        }
        const uint8_t *rec = base + info.offset;
        uint64_t at = 0, end = info.size;
        if (!masked) {
            // The frame table and 4 unread bytes come first.
            const uint64_t n = info.size >= 2 ? static_cast<uint64_t>(rec[0] | (rec[1] << 8)) : 0;
            // With 100 frame ends the packets start at byte 206.
            at = 2 + 2 * n + 4;
        }
        unit_packet p;
        int more;
        while ((more = next_unit_packet(rec, end, &at, masked ? 1 : 2, &p)) == 1) {
            // The mapped record stays untouched: each packet is unmasked in a copy, while its
            // length byte is read as it stands.
            copy.assign(p.bytes, p.bytes + p.len);
            if (masked) unit_audio_unmask(window, copy.data(), copy.size());
            ogg_packet op = packet_of(copy.data(), copy.size(), false);
            ++t.packets;
            const long size = vorbis_packet_blocksize(&vi, &op);
            // Negative error codes all fall into the one bucket -1.
            ++t.blocks[size > 0 ? size : -1];
        }
        // at passes end when the frame table claims more bytes than the record has. Such a unit
        // still adds to the totals below.
        if (more < 0 || at > end) ++t.bad_units;
        t.audio_bytes += info.size;
        t.unit_seconds += static_cast<double>(info.samples) / db->sample_rate;
    }
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return t;
}

}  // namespace lumi_tools
