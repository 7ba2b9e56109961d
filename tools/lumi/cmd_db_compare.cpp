// lumi db compare REFERENCE CODED: how far the units of a coded database lie
// from those of a reference built from the same corpus (normally raw).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_distance.h"
#include "command.h"
#include "voxdb/voxdb.h"
#include "voxdb_reader.h"

using namespace lumi;

using namespace lumi_cli;

namespace {

// Measures how much a coded voice database departs from a reference holding the same units. Both
// databases are opened and refused if their rate or unit count differs, then unit u of one is
// decoded beside unit u of the other. Signal and error energies are summed over all units for one
// overall ratio and also kept per unit for a median, while the mel-cepstral distance runs in its
// own sum and frame count. Units whose records disagree or that do not decode are counted and left
// out of the figures.
struct Opened {
    voxdb *db = nullptr;
    uint32_t units = 0;
    uint64_t audio_bytes = 0;
    uintmax_t file_bytes = 0;
};

// On success the caller owns o->db and must close it; on failure there is nothing to release. The
// audio bytes are summed from the unit records, so they leave out the rest of the file.
bool open_db(const std::string &path, Opened *o) {
    o->db = voxdb_open(path.c_str());
    if (!o->db) {
        std::fprintf(stderr, "lumi: %s: cannot open or incorrect file\n", path.c_str());
        return false;
    }
    uint32_t off = 0, size = 0;
    lumi_tools::section_extent(path, 4, &off, &size);
    o->units = lumi_tools::unit_count(o->db, size);
    for (uint32_t u = 0; u < o->units; ++u) o->audio_bytes += lumi_tools::unit_info(o->db, u).size;
    std::error_code ec;
    // The error_code overload is used so that a failed size query does not throw and leave the
    // database open.
    o->file_bytes = std::filesystem::file_size(path, ec);
    return true;
}

int run_compare(int argc, char **argv) {
    lumi_cli::options opts(
        "lumi db compare", "REFERENCE CODED",
        "Decodes every unit of two databases built from the same corpus at the same rate\n"
        "(REFERENCE normally raw) and prints the sizes, the signal-to-noise ratio of CODED's\n"
        "units against REFERENCE's over all their samples, the median per-unit SNR and\n"
        "the mel-cepstral distance (dB, 12 coefficients, frames within 40 dB of each\n"
        "unit's loudest).");
    std::string ref_path, coded_path;
    opts.app().add_option("REFERENCE", ref_path, "reference voice database")->type_name("")->required();
    opts.app().add_option("CODED", coded_path, "coded voice database")->type_name("")->required();
    if (int code = opts.parse(argc, argv); code >= 0) return code;
    Opened ref, coded;
    if (!open_db(ref_path, &ref)) return kExitFailure;
    if (!open_db(coded_path, &coded)) {
        // The reference is already open at this point and would leak without this call.
        voxdb_close(ref.db);
        return kExitFailure;
    }
    int rc = kExitOk;
    // Units are paired by number alone and one sample rate serves both sides, so neither
    // comparison would mean anything if these differed.
    if (ref.db->sample_rate != coded.db->sample_rate || ref.units != coded.units) {
        std::fprintf(stderr, "lumi: the databases differ in rate or unit count (%d Hz, %u units; %d Hz, %u units)\n",
                     ref.db->sample_rate, ref.units, coded.db->sample_rate, coded.units);
        rc = kExitFailure;
    }
    size_t compared = 0, differing = 0, failed = 0;
    double signal = 0, noise = 0, mcd_sum = 0;
    int mcd_frames = 0;
    std::vector<double> unit_snr;
    if (rc == kExitOk) {
        lumi_tools::UnitDecoder dr(ref.db), dc(coded.db);
        std::vector<int16_t> a, b;
        for (uint32_t u = 0; dr.ok() && dc.ok() && u < ref.units; ++u) {
            const lumi_tools::UnitInfo ia = lumi_tools::unit_info(ref.db, u);
            const lumi_tools::UnitInfo ib = lumi_tools::unit_info(coded.db, u);
            // Same number, length, recording and position are taken as proof that both records
            // describe the same stretch of speech. A mismatch is counted but does not make the
            // command fail.
            if (ia.samples != ib.samples || ia.recording != ib.recording ||
                ia.position != ib.position) {
                ++differing;
                continue;
            }
            if (!dr.decode(ia, &a) || !dc.decode(ib, &b)) {
                ++failed;
                continue;
            }
            // The decoders may return different lengths, so only the common part is compared.
            const size_t n = std::min(a.size(), b.size());
            double s = 0, e = 0;
            for (size_t i = 0; i < n; ++i) {
                // For samples 100 and 97 the difference is 3, which adds 10000 to the signal and 9
                // to the error, about 30.5 dB on their own.
                const double d = static_cast<double>(a[i]) - b[i];
                s += static_cast<double>(a[i]) * a[i];
                e += d * d;
            }
            signal += s;
            noise += e;
            // A silent reference unit has no ratio and is left out of the median. The floor of 1.0
            // avoids dividing by zero when a unit is reproduced exactly.
            if (s > 0) unit_snr.push_back(10 * std::log10(s / std::max(e, 1.0)));
            // The same frame counter is passed for every unit, and the printed distance is the
            // total divided by it.
            mcd_sum += lumi_tools::mel_cepstral_distance(a, b, ref.db->sample_rate, &mcd_frames, true);
            ++compared;
        }
        if (!dr.ok() || !dc.ok()) {
            std::fprintf(stderr, "lumi: the audio set-up of a database is refused\n");
            rc = kExitFailure;
        }
    }
    if (rc == kExitOk) {
        std::sort(unit_snr.begin(), unit_snr.end());
        std::printf("units        %zu compared, %zu differ in their records, %zu do not decode\n",
                    compared, differing, failed);
        std::printf("reference    %.2f MB file, %.2f MB of unit audio\n", ref.file_bytes / 1e6,
                    ref.audio_bytes / 1e6);
        std::printf("coded        %.2f MB file, %.2f MB of unit audio (%.1f %% of the reference's)\n",
                    coded.file_bytes / 1e6, coded.audio_bytes / 1e6,
                    ref.audio_bytes ? 100.0 * coded.audio_bytes / ref.audio_bytes : 0.0);
        // The overall ratio is weighted by energy, so loud units dominate it, while the median
        // treats all units alike. Without any error the ratio is printed as infinite.
        std::printf("snr          %.2f dB over all samples, median unit %.2f dB\n",
                    noise > 0 ? 10 * std::log10(signal / noise) : INFINITY,
                    unit_snr.empty() ? 0.0 : unit_snr[unit_snr.size() / 2]);
        std::printf("mcd          %.3f dB over %d frames\n", mcd_frames ? mcd_sum / mcd_frames : 0.0,
                    mcd_frames);
        // The figures are still printed when some units did not decode, but the exit status
        // reports the failure.
        if (failed) rc = kExitFailure;
    }
    voxdb_close(coded.db);
    voxdb_close(ref.db);
    return rc;
}

const Command kCompare("db compare", "distance of a coded database's units from a reference's",
                       run_compare);

}  // namespace
