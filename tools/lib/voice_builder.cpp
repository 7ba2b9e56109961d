/*
 * Builds a voice database from a folder of recordings with their label files. build_voice pairs
 * the files by stem, reads and checks them on the calling thread, then lets a pool of workers cut
 * and code one recording each. The coded units are grouped by diphone, thinned if a limit is set,
 * and written out in that order. The unit records, phone targets, edge features and pitch marks
 * are parallel lists tied together only by position, so all of them must be filled in the same
 * pass. A bad recording is mostly skipped with a warning, while a coding failure ends the build.
 */
#include "voice_builder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/utterance.h"
#include "core/val.h"
#include "host/target_features.h"
#include "host/targets.h"
#include "host/utterance_builder.h"
#include "host/voice_layout.h"
#include "latin9.h"
#include "recording.h"
#include "silk_encoder.h"
#include "textgrid.h"
#include "unit_cutter.h"
#include "unit_prune.h"
#include "unitsel/phoneset.h"
#include "vorbis_encoder.h"
#include "voxdb_writer.h"

using namespace lumi;

namespace fs = std::filesystem;

namespace lumi_tools {

namespace {

// Frames of the framed codings' unit records: at most this many samples each.
constexpr uint32_t kFrameSamples = 1024;
// Unit frame tables count samples in 16 bits.
constexpr size_t kMaxUnitSamples = 65535;
// Labels may run this far past the end of the audio (rounding of the times).
constexpr double kLabelSlack = 0.010;

struct RecordingFiles {
    std::string stem;
    fs::path audio, labels, text;
};

// The map sorts the recordings by stem, so their order, and with it their numbering and the layout
// of the voice, does not depend on the order in which the folder is listed. A stem is returned
// only when it has both audio and labels; a text file is optional, and a stem with nothing but
// text is dropped silently.
std::vector<RecordingFiles> find_recordings(const fs::path &dir,
                                            std::vector<std::string> &warnings) {
    std::map<std::string, RecordingFiles> by_stem;
    for (const auto &e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const fs::path p = e.path();
        const std::string ext = p.extension().string();
        if (ext != ".wav" && ext != ".flac" && ext != ".lab" && ext != ".txt" &&
            ext != ".TextGrid")
            continue;
        RecordingFiles &r = by_stem[p.stem().string()];
        r.stem = p.stem().string();
        if (ext == ".lab" || (ext == ".TextGrid" && r.labels.empty()))
            r.labels = p;
        else if (ext == ".txt")
            r.text = p;
        else if (r.audio.empty())
            r.audio = p;
        else
            warnings.push_back(r.stem + ": both WAV and FLAC audio, using " +
                               r.audio.filename().string());
    }
    std::vector<RecordingFiles> out;
    for (auto &[stem, r] : by_stem) {
        if (!r.audio.empty() && !r.labels.empty())
            out.push_back(r);
        else if (!r.audio.empty())
            warnings.push_back(stem + ": no label file, skipped");
        else if (!r.labels.empty())
            warnings.push_back(stem + ": labels without audio, skipped");
    }
    return out;
}

// Reads the bytes unchanged; a file that cannot be opened gives an empty string.
std::string read_text_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Phone records from the recording's text, when the voice reads it as the
// labelled phones; otherwise none.
std::vector<lumi_host::PhoneRecord> text_records(const voice *language, const fs::path &text,
                                                 const std::vector<Label> &labels,
                                                 const lumi_host::PhoneTable &phones) {
    // An empty result is not an error: build_voice then falls back to label_records, which knows
    // only the phone contexts and durations.
    if (!language || text.empty()) return {};
    std::string latin;
    if (!utf8_to_latin9(read_text_file(text), &latin)) return {};
    utterance *utt = lumi_host::build_utterance(language, latin.c_str());
    if (!utt) return {};
    std::vector<lumi_host::PhoneRecord> out;
    const relation *segments = utterance_relation(utt, "Segment");
    const lumi_host::SegmentRecorder recorder(utt);
    size_t i = 0;
    bool match = segments != nullptr;
    for (item *s = segments ? segments->head : nullptr; s; s = item_next(s), ++i) {
        // The segments must agree with the labels one by one, since record i is later used as the
        // description of label i. One different phone rejects the whole text.
        if (i >= labels.size() || labels[i].phone != item_feature_string(s, "name")) {
            match = false;
            break;
        }
        lumi_host::PhoneRecord r = recorder.record(s, lumi_host::PhoneTable::lookup, &phones);
        // The measure is the recorded duration, not the predicted one.
        const double start = i == 0 ? 0.0 : labels[i - 1].end;
        r.measure = static_cast<float>(std::max(0.0, labels[i].end - start));
        out.push_back(r);
    }
    // Catches a text that yields fewer segments than there are labels; the loop above has already
    // rejected one that yields more.
    if (i != labels.size()) match = false;
    utterance_delete(utt);
    if (!match) out.clear();
    return out;
}

// Gives the running end position of each frame, not its length: 2500 samples give 1024, 2048 and
// 2500, and 2048 samples give 1024 and 2048 with no empty frame after them. The casts hold only up
// to kMaxUnitSamples, which code_recording checks first.
std::vector<uint16_t> frame_ends(size_t samples) {
    std::vector<uint16_t> ends;
    for (size_t at = kFrameSamples; at < samples; at += kFrameSamples)
        ends.push_back(static_cast<uint16_t>(at));
    if (samples > 0) ends.push_back(static_cast<uint16_t>(samples));
    return ends;
}

// Copies the value's memory as it is, in the byte order and with the padding of the building
// machine, so T must be a plain type without pointers.
template <typename T>
void append_bytes(std::vector<uint8_t> &b, const T &v) {
    const auto *p = reinterpret_cast<const uint8_t *>(&v);
    b.insert(b.end(), p, p + sizeof v);
}

int coding_number(Coding c) {
    switch (c) {
        case Coding::kRaw:
            return 2;
        case Coding::kVorbis:
            return 8;
        case Coding::kMaskedVorbis:
            return 12;
        case Coding::kSilk:
            return 14;
    }
    return 0;
}

// A recording read and checked, waiting to be cut.
struct Prepared {
    std::string stem;
    // Equals the recording's index in build_voice's list of prepared recordings, so skipped files
    // leave no gaps in the numbering.
    uint32_t number = 0;  // recording number in the database
    std::vector<int16_t> samples;
    std::vector<Label> labels;
    std::vector<lumi_host::PhoneRecord> records;
};

// A cut and coded unit.
struct Unit {
    // Units are owned by the per-recording lists in build_voice; grouping and pruning handle only
    // pointers to them.
    std::string diphone;
    VoxdbUnit db;
    lumi_host::UnitTargets targets;
    std::vector<float> left, right;
    std::vector<uint32_t> marks;
    std::vector<uint8_t> voiced;
};

// Cuts one recording into coded units. False with a message when coding fails.
bool code_recording(const Prepared &p, int rate, uint32_t margin, Coding coding,
                    VorbisUnitEncoder *encoder, double silk_quality, std::vector<Unit> &out,
                    std::vector<std::string> &warnings, std::string &error) {
    // The returned vector lives until the loop ends and belongs to nobody else, so the parts of
    // each unit can be moved out of it below.
    for (CutUnit &c : cut_units(p.samples, rate, p.labels, p.records, p.number, margin)) {
        // The limit includes the margins. At 16000 Hz they take 2 x 267 samples, which leaves
        // 65001, about 4 seconds, between the cut points.
        if (c.samples.size() > kMaxUnitSamples) {
            warnings.push_back(p.stem + ": unit " + c.diphone + " at phone " +
                               std::to_string(c.position) +
                               " is longer than 65535 samples, skipped");
            continue;
        }
        Unit u;
        u.diphone = c.diphone;
        u.db.samples = static_cast<uint32_t>(c.samples.size());
        u.db.middle = c.middle;
        u.db.recording = c.recording;
        u.db.position = c.position;
        // The count is stored in 16 bits, and both lists are cut to it. build_voice advances its
        // running mark index by this count while appending the lists, so the three must agree or
        // later units would point at the wrong marks.
        u.db.pitchmarks = static_cast<uint16_t>(std::min<size_t>(c.pitch_marks.size(), 0xFFFF));
        c.pitch_marks.resize(u.db.pitchmarks);
        c.voiced.resize(u.db.pitchmarks);
        if (coding == Coding::kRaw) {
            u.db.audio = raw_unit_record(frame_ends(c.samples.size()), c.samples);
        } else if (coding == Coding::kSilk) {
            std::string why;
            if (!silk_unit_record(c.samples, rate, silk_quality, kLumiChecksum, &u.db.audio,
                                  &why)) {
                error = p.stem + ": unit " + c.diphone + ": SILK encoding failed: " + why;
                return false;
            }
        } else {
            std::string why;
            if (!vorbis_unit_audio(*encoder, coding_number(coding), kLumiChecksum,
                                   frame_ends(c.samples.size()), c.samples, &u.db.audio, &why)) {
                error = p.stem + ": unit " + c.diphone + ": Vorbis encoding failed: " + why;
                return false;
            }
        }
        u.targets = {c.left, c.right};
        u.left = std::move(c.left_edge);
        u.right = std::move(c.right_edge);
        u.marks = std::move(c.pitch_marks);
        u.voiced = std::move(c.voiced);
        out.push_back(std::move(u));
    }
    return true;
}

// The SILK quality for the wanted average bitrate, found on the units of
// every few recordings.
constexpr size_t kSilkCalibrationStride = 8;
// Cuts recordings 0, 8, 16 and so on, so the first always takes part and a corpus of 20 uses
// three. The margin must be the one used for coding, because the margin samples are coded too and
// count towards the bitrate. Units that code_recording would skip for their length are left out
// here as well.
double silk_calibrate(const std::vector<Prepared> &prepared, int rate, uint32_t margin, int bitrate,
                      int threads) {
    std::vector<std::vector<int16_t>> units;
    for (size_t i = 0; i < prepared.size(); i += kSilkCalibrationStride) {
        const Prepared &p = prepared[i];
        for (CutUnit &c : cut_units(p.samples, rate, p.labels, p.records, p.number, margin))
            if (c.samples.size() <= kMaxUnitSamples) units.push_back(std::move(c.samples));
    }
    return silk_quality_for_bitrate(units, rate, bitrate, threads);
}

// Keeps at most max_units units of every diphone (unit_prune.h).
void prune_units(std::map<std::string, std::vector<Unit *>> &diphones, size_t max_units,
                 const lumi_host::PhoneTable &phones, VoiceBuildSummary &summary) {
    for (auto &entry : diphones) {
        std::vector<Unit *> &units = entry.second;
        if (units.size() <= max_units) continue;
        std::vector<PruneCandidate> candidates;
        // The candidates point into the units' own data, which stays in place while the selection
        // runs.
        for (const Unit *u : units)
            candidates.push_back({&u->targets, u->left.data(), u->right.data()});
        // select_units returns ascending indices, so the units that stay keep their recording
        // order.
        std::vector<Unit *> kept;
        for (size_t i : select_units(candidates, max_units, phones, kEdgeDims))
            kept.push_back(units[i]);
        summary.pruned += units.size() - kept.size();
        units = std::move(kept);
    }
}

// The fixed header is followed by one name slot of kPhoneNameBytes per phone, in id order, so a
// phone's name is found by multiplying its id by the slot size.
std::vector<uint8_t> voice_info_section(const lumi_host::PhoneTable &phones, uint32_t units,
                                        uint32_t recordings, double seconds) {
    std::vector<uint8_t> s1;
    lumi_host::VoiceInfo info{};
    std::memcpy(info.magic, "LUMI", 4);
    info.version = lumi_host::kLayoutVersion;
    info.unit_count = units;
    info.recording_count = recordings;
    info.phone_count = static_cast<uint32_t>(phones.size());
    info.join_dims = kEdgeDims;
    info.unit_record_bytes = sizeof(lumi_host::UnitRecord);
    info.unit_target_bytes = sizeof(lumi_host::UnitTargets);
    info.audio_seconds = static_cast<float>(seconds);
    append_bytes(s1, info);
    for (int p = 0; p < phones.size(); ++p) {
        char name[lumi_host::kPhoneNameBytes] = {};
        // Copying one byte less than the zeroed slot holds keeps a terminating zero even when a
        // long name is cut short.
        std::strncpy(name, phones.name(static_cast<uint8_t>(p)), sizeof name - 1);
        s1.insert(s1.end(), name, name + sizeof name);
    }
    return s1;
}

}  // namespace

// An unknown name returns false and leaves coding as it was.
bool parse_coding(const std::string &name, Coding &coding) {
    if (name == "raw")
        coding = Coding::kRaw;
    else if (name == "vorbis")
        coding = Coding::kVorbis;
    else if (name == "masked-vorbis")
        coding = Coding::kMaskedVorbis;
    else if (name == "silk")
        coding = Coding::kSilk;
    else
        return false;
    return true;
}

// The names are those that parse_coding accepts, so a printed name can be given back as an option.
const char *coding_name(Coding c) {
    switch (c) {
        case Coding::kRaw:
            return "raw";
        case Coding::kVorbis:
            return "vorbis";
        case Coding::kMaskedVorbis:
            return "masked-vorbis";
        case Coding::kSilk:
            return "silk";
    }
    return "?";
}

// The rate is cut to whole kilohertz: 16000 gives vox_is_lumi16v and 22050 gives vox_is_lumi22v.
std::string voice_database_name(int rate) {
    return "vox_is_lumi" + std::to_string(rate / 1000) + "v";
}

// The checksum that forms a folder name here is the same constant that is passed to the SILK and
// Vorbis coders.
std::string voice_database_path(const std::string &voxdir, int rate) {
    return (fs::path(voxdir) / "vox_is_lumi" / std::to_string(kLumiChecksum) /
            voice_database_name(rate))
        .string();
}

// On false, error holds the reason and the summary may be only partly filled, though warnings
// gathered so far stay in it. Nothing is written to the output folder until all units have been
// coded and grouped.
bool build_voice(const VoiceBuildOptions &opt, const voice *language, VoiceBuildSummary &summary,
                 std::string &error) {
    summary = {};
    if (opt.rate < 8000 || opt.rate > 48000) {
        error = "sample rate " + std::to_string(opt.rate) + " is outside 8000 to 48000";
        return false;
    }
    if (opt.coding == Coding::kSilk && !silk_rate_ok(opt.rate, opt.silk_bitrate, error))
        return false;
    // The error code overload makes an unreadable path count as missing instead of throwing.
    std::error_code ec;
    if (!fs::is_directory(opt.corpus_dir, ec)) {
        error = "corpus directory " + opt.corpus_dir + " does not exist";
        return false;
    }
    const std::vector<RecordingFiles> files = find_recordings(opt.corpus_dir, summary.warnings);
    if (files.empty()) {
        error = "no recordings with label files in " + opt.corpus_dir;
        return false;
    }

    TextGridMapping mapping;
    if (!opt.phone_map.empty() && !load_textgrid_mapping(opt.phone_map, mapping, error))
        return false;
    const lumi_host::PhoneTable phones(voice_phoneset());
    // hardware_concurrency may return 0 when the number is unknown; the clamp turns that into one
    // thread and caps large machines at eight.
    const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<std::unique_ptr<VorbisUnitEncoder>> encoders;
    if (opt.coding == Coding::kVorbis || opt.coding == Coding::kMaskedVorbis)
        for (int t = 0; t < threads; ++t) {
            // Each worker gets an encoder of its own, picked by its thread number, so no encoder
            // is used by two threads at once. For raw and SILK the list stays empty, which later
            // code uses as the test for a Vorbis coding.
            encoders.push_back(std::make_unique<VorbisUnitEncoder>(
                opt.rate, opt.vorbis_quality, opt.coding == Coding::kMaskedVorbis ? 255 : 65535,
                opt.vorbis_tuning));
            if (!encoders.back()->ok()) {
                error = "Vorbis encoder: " + encoders.back()->error();
                return false;
            }
        }

    // Reading and the text analysis run on this thread (the voice is not
    // shared between threads); the acoustic analysis and coding run in
    // parallel, one recording at a time per worker.
    std::vector<Prepared> prepared;
    for (const RecordingFiles &f : files) {
        Prepared p;
        p.stem = f.stem;
        std::string why;
        if (f.labels.extension() == ".TextGrid" &&
            !read_label_file(f.labels.string(), opt.phone_map.empty() ? nullptr : &mapping,
                             opt.tier, p.labels, error)) {
            return false;  // a wrong mapping or tier holds for the whole corpus
        }
        // TextGrid labels have been read above, so for them only the audio is read here. The why
        // text comes from whichever of the two reads failed.
        if ((f.labels.extension() == ".lab" &&
             !read_labels(f.labels.string(), p.labels, why, &summary.warnings)) ||
            !read_recording(f.audio.string(), opt.rate, p.samples, why)) {
            summary.warnings.push_back(f.stem + ": " + why + ", skipped");
            ++summary.skipped;
            continue;
        }
        // A unit spans two adjacent phones, so a single label would yield nothing to cut.
        if (p.labels.size() < 2) {
            summary.warnings.push_back(f.stem + ": fewer than two labels, skipped");
            ++summary.skipped;
            continue;
        }
        const double seconds = static_cast<double>(p.samples.size()) / opt.rate;
        // With 3 seconds of audio a last label ending at 3.010 s still passes. cut_units clamps
        // positions to the samples there are, so the small excess does no harm.
        if (p.labels.back().end > seconds + kLabelSlack) {
            summary.warnings.push_back(f.stem + ": labels end after the audio, skipped");
            ++summary.skipped;
            continue;
        }
        // 0xFF is the id of a name that the phone table does not hold. One such label skips the
        // whole recording, since its neighbours' contexts would be affected too.
        auto unknown = std::find_if(p.labels.begin(), p.labels.end(), [&](const Label &l) {
            return phones.id(l.phone.c_str()) == 0xFF;
        });
        if (unknown != p.labels.end()) {
            summary.warnings.push_back(f.stem + ": unknown phone \"" + unknown->phone +
                                       "\", skipped");
            ++summary.skipped;
            continue;
        }
        p.records = text_records(language, f.text, p.labels, phones);
        // Counts the recordings whose text gave records that match the labels.
        if (!p.records.empty())
            ++summary.structured;
        else
            p.records = label_records(p.labels, lumi_host::PhoneTable::lookup, &phones);
        // Taken before the push, so the number is the index this recording is about to get.
        p.number = static_cast<uint32_t>(prepared.size());
        summary.audio_seconds += seconds;
        prepared.push_back(std::move(p));
    }
    summary.recordings = prepared.size();
    if (prepared.empty()) {
        error = "no usable recordings in " + opt.corpus_dir;
        return false;
    }

    // The same margin goes to the calibration and to the coding, and the directory entry written
    // below must state it as well.
    const uint32_t margin = opt.margins ? unit_margin(opt.rate) : 0;
    const double silk_quality =
        opt.coding == Coding::kSilk
            ? silk_calibrate(prepared, opt.rate, margin, opt.silk_bitrate, threads)
            : 0.0;

    // One slot per recording, sized before the threads start. Each worker writes only to the slots
    // of the recordings it has taken, so these need no lock, and the result follows recording
    // order however the threads are timed.
    std::vector<std::vector<Unit>> coded(prepared.size());
    std::vector<std::vector<std::string>> notes(prepared.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    size_t done = 0;
    std::mutex lock;
    std::string first_error;
    auto work = [&](int t) {
        // The atomic increment hands each index to exactly one worker. The failure flag is read
        // before an index is taken, so after an error the other workers finish their current
        // recording and then stop.
        for (size_t i; !failed && (i = next++) < prepared.size();) {
            std::string why;
            if (!code_recording(prepared[i], opt.rate, margin, opt.coding,
                                encoders.empty() ? nullptr : encoders[static_cast<size_t>(t)].get(),
                                silk_quality, coded[i], notes[i], why)) {
                std::lock_guard<std::mutex> g(lock);
                // Tested under the lock, so that only the first failure sets the message when
                // several workers fail together.
                if (!failed) first_error = why;
                failed = true;
                return;
            }
            std::lock_guard<std::mutex> g(lock);
            ++done;
            // Called with the lock held, possibly from a worker thread: calls never overlap and
            // the count rises by one each time, but a slow callback holds up the other workers.
            if (opt.progress) opt.progress(done, prepared.size());
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread does the work of number 0 itself.
    for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
    // From here on, the results and the error text are read without the lock, which is sound only
    // because every worker has ended.
    for (std::thread &t : pool) t.join();
    if (failed) {
        error = first_error;
        return false;
    }
    for (auto &n : notes) summary.warnings.insert(summary.warnings.end(), n.begin(), n.end());

    // Units by diphone name: the writer lays diphones out in byte order and
    // keeps the units of one diphone in the order given (recording order).
    std::map<std::string, std::vector<Unit *>> diphones;
    for (auto &units : coded)
        for (Unit &u : units) diphones[u.diphone].push_back(&u);
    if (diphones.empty()) {
        error = "no units could be cut from the corpus";
        return false;
    }
    if (opt.max_units > 0) prune_units(diphones, opt.max_units, phones, summary);

    VoxdbWriter w;
    w.sample_rate = opt.rate;
    w.coding = coding_number(opt.coding);
    // Target records, edge features, pitch marks and voicing flags are collected apart from each
    // other but in the same unit order.
    std::vector<uint8_t> s5, joins, marks, voiced;
    uint32_t unit_count = 0, mark_count = 0;
    for (auto &[name, units] : diphones) {
        std::vector<VoxdbUnit> dbunits;
        for (Unit *u : units) {
            // An index into the pitch marks of the whole voice. Units with 12, 9 and 15 marks
            // start at 0, 12 and 21, and mark_count ends at 36.
            u->db.first_pitchmark = mark_count;
            for (uint32_t m : u->marks) append_bytes(marks, m);
            voiced.insert(voiced.end(), u->voiced.begin(), u->voiced.end());
            mark_count += u->db.pitchmarks;
            append_bytes(s5, u->targets);
            for (float f : u->left) append_bytes(joins, f);
            for (float f : u->right) append_bytes(joins, f);
            // Moved last, because the lines above still need the pitch mark fields of this record.
            dbunits.push_back(std::move(u->db));
            ++unit_count;
        }
        // The map iterates in the byte order in which the writer lays out diphones, so entry n of
        // the sections filled above belongs to the writer's unit n.
        w.add_diphone(name, std::move(dbunits));
    }

    // The unit count is the one after pruning, while the recordings and seconds cover everything
    // that was prepared, even where no unit of a recording was kept.
    w.set_section(1, voice_info_section(phones, unit_count, static_cast<uint32_t>(prepared.size()),
                                        summary.audio_seconds));
    // All encoders were made with the same settings, so the first one's headers serve for all
    // units.
    if (!encoders.empty())
        w.set_section(2, vorbis_setup_blob(encoders[0]->headers(),
                                           opt.coding == Coding::kMaskedVorbis, kLumiChecksum));
    w.set_section(5, std::move(s5));
    // The byte offset of the marks within the joined section, taken before they are appended. Only
    // 4-byte floats come before them, so the marks start on a multiple of four.
    const uint32_t marks_at = static_cast<uint32_t>(joins.size());
    joins.insert(joins.end(), marks.begin(), marks.end());
    w.add_directory_entry("joinfeat", {0, static_cast<uint32_t>(kEdgeDims), 0, 0, 0, 0});
    w.add_directory_entry("pmarks", {marks_at, mark_count, 0, 0, 0, 0});
    // The units' margins and the voicing of every pitch mark (docs/voice_database.md).
    if (opt.margins) {
        // The voicing flags follow the marks directly: with 37 marks they start 148 bytes after
        // marks_at.
        const uint32_t voiced_at = static_cast<uint32_t>(joins.size());
        joins.insert(joins.end(), voiced.begin(), voiced.end());
        // Pads with zeros to a multiple of four bytes, so 37 flags take up 40. The entry below
        // still gives the true number of marks.
        joins.resize((joins.size() + 3) & ~size_t{3}, 0);
        w.add_directory_entry("margin", {unit_margin(opt.rate), voiced_at, mark_count, 0, 0, 0});
    }
    // The offsets in the three directory entries count from the start of this section, so nothing
    // may be put in front of the edge features.
    w.set_section(6, std::move(joins));
    w.set_section(11, std::vector<uint8_t>(4, 0));

    summary.path = voice_database_path(opt.out_dir, opt.rate);
    const fs::path dir = fs::path(summary.path).parent_path();
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot create " + dir.string() + ": " + ec.message();
        return false;
    }
    // Written next to the old file and renamed, so a voice in use is never
    // seen half written.
    const std::string tmp = summary.path + ".part";
    // The writer supplies the error text; ec only keeps the removal of the partial file from
    // throwing and is not reported.
    if (!w.write(tmp, &error)) {
        fs::remove(tmp, ec);
        return false;
    }
    fs::rename(tmp, summary.path, ec);
    if (ec) {
        error = "cannot rename " + tmp + ": " + ec.message();
        return false;
    }
    // Set only once the file is in its final place, so a failed build does not report a finished
    // voice.
    summary.units = unit_count;
    summary.diphones = diphones.size();
    summary.bytes = fs::file_size(summary.path, ec);
    return true;
}

}  // namespace lumi_tools
