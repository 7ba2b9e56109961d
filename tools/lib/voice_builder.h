// The voice builder: recordings with label files in, a voice database out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lumi/core.h"
#include "vorbis_encoder.h"

namespace lumi_tools {

enum class Coding { kRaw, kVorbis, kMaskedVorbis, kSilk };
bool parse_coding(const std::string &name, Coding &coding);
const char *coding_name(Coding c);

struct VoiceBuildOptions {
    std::string corpus_dir;  // NAME.wav or NAME.flac with NAME.lab or NAME.TextGrid (and NAME.txt)
    std::string out_dir;     // VOXDIR: the database goes to VOXDIR/vox_is_lumi/1340036401/
    Coding coding = Coding::kVorbis;
    int rate = 22050;
    // Labels may also come from Praat TextGrids (NAME.TextGrid) through a
    // phone mapping file; the tier holding the phones ("" finds it).
    std::string phone_map;
    std::string tier;
    float vorbis_quality = 0.2f;  // low enough for the masked coding's 255-byte packets
    VorbisTuning vorbis_tuning;   // libvorbis's own choices unless set
    int silk_bitrate = 16000;     // bits per second of SILK-coded unit audio
    // Units keep margins of one longest period (unit_margin) with the
    // voicing of their pitch marks; false writes databases as before margins
    // existed (no "margin" entry), as older builds did.
    bool margins = true;
    // At most this many units per diphone, chosen to stand in best for all
    // of the diphone's units (unit_prune.h); 0 keeps every unit.
    size_t max_units = 0;
    // Called after each recording (done, total); null for none.
    std::function<void(size_t, size_t)> progress;
};

struct VoiceBuildSummary {
    size_t recordings = 0;
    size_t units = 0;
    size_t diphones = 0;
    size_t pruned = 0;      // units cut out by max_units
    size_t structured = 0;  // recordings whose text gave the labelled phones
    size_t skipped = 0;     // recordings left out (see warnings)
    uint64_t bytes = 0;
    double audio_seconds = 0;
    std::string path;  // the database file written
    std::vector<std::string> warnings;
};

// The database file name for a sample rate: "vox_is_lumi" and the rate in
// whole kHz followed by "v" (22050 Hz: "vox_is_lumi22v", the name the
// voice's loader looks for in a voice directory; 8000 Hz: "vox_is_lumi8v").
std::string voice_database_name(int rate);
// The database path inside a voice directory.
std::string voice_database_path(const std::string &voxdir, int rate = 22050);

// Builds the database from every NAME.wav/NAME.flac with a NAME.lab in the
// corpus directory. A recording's target features come from its NAME.txt read
// by `language` (a voice without database) when that reading gives exactly
// the labelled phones; otherwise only the phone contexts and durations are
// known. `language` may be null. False with a message when nothing usable is
// found or writing fails; single bad recordings are skipped with a warning.
bool build_voice(const VoiceBuildOptions &options, const voice *language,
                 VoiceBuildSummary &summary, std::string &error);

}  // namespace lumi_tools
