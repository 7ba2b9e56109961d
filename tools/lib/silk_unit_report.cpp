/*
 * Checks SILK unit records by decoding them in full and counting what comes out. One function
 * judges a single record from the rows of its decode calls; the other runs it over a database's
 * units and adds up the results, using the unit table for offsets, sizes and expected sample
 * counts.
 */
#include "silk_unit_report.h"

#include <algorithm>
#include <vector>

#include "silk_stream.h"
#include "voxdb_reader.h"

namespace lumi_tools {

SilkUnitReport silk_unit_report(const uint8_t *data, uint32_t nbytes, int sample_rate,
                                int32_t key) {
    SilkUnitReport r;
    const std::vector<uint8_t> stream(data, data + nbytes);
    // The unit decoder's output rate: 22050 Hz databases are decoded at 24 kHz.
    const int api = sample_rate == 22050 ? 24000 : sample_rate;
    const SilkStreamResult d = silk_decode_stream(stream, api, true, &key);
    std::vector<std::pair<size_t, int>> packets;
    // The return value is not needed: d.truncated already holds it. The count includes packets
    // after one that fails to decode.
    silk_split_packets(stream, &packets);
    r.packets = packets.size();
    int in_packet = 0, last_packet = -1;
    for (const SilkCallRow &row : d.rows) {
        if (row.result != 0) {
            r.ok = false;
            r.why = "packet " + std::to_string(row.packet) + " does not decode (result " +
                    std::to_string(row.result) + ")";
            break;
        }
        // Rows of packets 0, 0, 0, 1, 1 count 1, 2, 3, 1, 2, so max_frames becomes 3.
        in_packet = row.packet == last_packet ? in_packet + 1 : 1;
        last_packet = row.packet;
        r.max_frames = std::max(r.max_frames, in_packet);
        ++r.frames;
        r.samples += static_cast<size_t>(row.samples);
    }
    if (r.ok && d.truncated) {
        r.ok = false;
        r.why = "a packet length runs past the record";
    }
    return r;
}

SilkDatabaseReport silk_database_report(const voxdb *db, uint32_t units) {
    SilkDatabaseReport t;
    const uint8_t *base = static_cast<const uint8_t *>(db->mapping->start);
    for (uint32_t u = 0; u < units; ++u) {
        const UnitInfo info = unit_info(db, u);
        ++t.units;
        // The sum is taken in 64 bits so that a large offset cannot wrap. Such a unit adds nothing
        // to the other totals.
        if (static_cast<uint64_t>(info.offset) + info.size > db->mapping->length) {
            ++t.bad_units;
            continue;
        }
        const SilkUnitReport r =
            silk_unit_report(base + info.offset, info.size, db->sample_rate, db->checksum);
        // Extra samples are fine, as whole frames overrun the unit's end; too few make it bad,
        // though its counts are still added.
        if (!r.ok || r.samples < info.samples) ++t.bad_units;
        t.packets += r.packets;
        t.frames += r.frames;
        t.max_frames = std::max(t.max_frames, r.max_frames);
        t.audio_bytes += info.size;
        t.unit_seconds += static_cast<double>(info.samples) / db->sample_rate;
    }
    t.seconds = t.frames * 0.02;
    return t;
}

}  // namespace lumi_tools
