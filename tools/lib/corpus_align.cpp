/*
 * Turns a directory of recordings and texts into label files. Files are grouped by stem, each text
 * goes through the voice's analysis to get its phones, and the accepted recordings go to the
 * aligner in one call, after it has been bootstrapped if a labelled corpus is given. Results are
 * matched to inputs by index and written as label files whose first line holds a confidence that
 * can be read back here. Recordings that fail before alignment are set aside and join the report
 * at the end.
 */
#include "corpus_align.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/utterance.h"
#include "core/val.h"
#include "host/utterance_builder.h"
#include "latin9.h"
#include "voice_corpus.h"

using namespace lumi;

namespace fs = std::filesystem;

namespace lumi_tools {

namespace {

// Paths that share one stem; an empty path means that no such file was found.
struct Files {
    fs::path audio, text, labels;
};

// Groups the regular files of a directory by stem, so a.wav and a.txt meet under "a". The map is
// sorted, which gives callers a fixed processing order whatever order the directory yields. A
// directory that cannot be opened gives an empty map.
std::map<std::string, Files> files_of(const std::string &dir) {
    std::map<std::string, Files> out;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec)) {
        if (!e.is_regular_file()) continue;
        const fs::path p = e.path();
        const std::string ext = p.extension().string();
        // This creates an entry for files of other types too, so callers must test for empty
        // paths. If a stem has both a .wav and a .flac, the one met first is kept.
        Files &f = out[p.stem().string()];
        if ((ext == ".wav" || ext == ".flac") && f.audio.empty())
            f.audio = p;
        else if (ext == ".txt")
            f.text = p;
        else if (ext == ".lab")
            f.labels = p;
    }
    return out;
}

std::string file_text(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The written words of a text in the order of the reading's words (each
// word of the reading is the Word item its segments belong to), for reports.
std::vector<std::string> written_words(const voice *v, const std::string &latin9) {
    std::vector<std::string> out;
    utterance *utt = lumi_host::build_utterance(v, latin9.c_str());
    if (!utt) return out;
    const relation *segments = utterance_relation(utt, "Segment");
    // The word of the previous segment, so that a word is listed once and not once per segment. A
    // segment with no word above it clears this: segments in A, A, none, B give A, B, while A,
    // none, A gives A twice.
    const item *word = nullptr;
    for (const item *s = segments ? segments->head : nullptr; s; s = item_next(s)) {
        const item *in_structure = item_in_relation(s, "SylStructure");
        const item *syl = in_structure ? item_parent(in_structure) : nullptr;
        const item *w = syl ? item_parent(syl) : nullptr;
        if (!w) {
            word = nullptr;
            continue;
        }
        if (!word || !item_same(w, word))
            out.push_back(latin9_to_utf8(item_feature_string(w, "name")));
        word = w;
    }
    utterance_delete(utt);
    return out;
}

}  // namespace

double label_file_confidence(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return -1;
    const std::string head = kConfidenceComment;
    if (line.compare(0, head.size(), head) != 0) return -1;
    try {
        // Text after the prefix that is not a number makes stod throw, which ends in -1 just like
        // a missing prefix.
        return std::stod(line.substr(head.size()));
    } catch (...) {
        return -1;
    }
}

bool read_labelled_corpus(const std::string &dir, std::vector<LabelledRecording> &out,
                          std::string &error) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error = "the bootstrap corpus " + dir + " does not exist";
        return false;
    }
    for (const auto &[name, f] : files_of(dir)) {
        if (f.audio.empty() || f.labels.empty()) continue;
        LabelledRecording r;
        std::string why;
        // A pair that cannot be read is dropped without a message. The call fails only if out is
        // empty at the end, and since out is appended to and not cleared, recordings already in it
        // count.
        if (!read_labels(f.labels.string(), r.labels, why) ||
            !read_recording(f.audio.string(), kAlignRate, r.samples, why))
            continue;
        r.rate = kAlignRate;
        out.push_back(std::move(r));
    }
    if (out.empty()) {
        error = "no labelled recordings in " + dir;
        return false;
    }
    return true;
}

bool align_corpus(const voice *language, const CorpusAlignOptions &opt, CorpusAlignReport &report,
                  std::string &error) {
    report = {};
    std::error_code ec;
    if (!fs::is_directory(opt.corpus_dir, ec)) {
        error = "corpus directory " + opt.corpus_dir + " does not exist";
        return false;
    }
    auto say = [&](const std::string &s) {
        if (opt.progress) opt.progress(s);
    };
    // Only recordings that pass every check below enter inputs; the others wait in skipped with
    // their problem, so that inputs and the aligner's results can share an index.
    std::vector<AlignInput> inputs;
    std::vector<AlignedRecording> skipped;
    for (const auto &[name, f] : files_of(opt.corpus_dir)) {
        if (f.audio.empty()) continue;
        AlignedRecording rec;
        rec.name = name;
        if (f.text.empty()) {
            rec.problem = "no text (" + name + ".txt)";
            skipped.push_back(rec);
            continue;
        }
        AlignInput in;
        in.name = name;
        std::string latin, why;
        VoiceReading reading;
        // The steps run in this order because the reading needs the Latin-9 text; the first one
        // that fails sets the problem and the rest are not tried.
        if (!utf8_to_latin9(file_text(f.text), &latin)) {
            rec.problem = "the text is not UTF-8 or has characters the voice cannot read";
        } else if (!read_text(language, latin, reading)) {
            rec.problem = "the voice gives no phones for the text";
        } else if (!read_recording(f.audio.string(), kAlignRate, in.samples, why)) {
            rec.problem = why;
        }
        if (!rec.problem.empty()) {
            skipped.push_back(rec);
            continue;
        }
        in.rate = kAlignRate;
        in.chain = phone_chain(reading.words);
        in.words = written_words(language, latin);
        report.audio_seconds += static_cast<double>(in.samples.size()) / in.rate;
        inputs.push_back(std::move(in));
    }
    if (inputs.empty()) {
        error = "no recordings with texts in " + opt.corpus_dir;
        return false;
    }

    // Bootstrapping has to come before align, which uses this same aligner; without a bootstrap
    // directory it starts with no labelled data.
    Aligner aligner(opt.aligner);
    if (!opt.bootstrap_dir.empty()) {
        say("reading the bootstrap corpus " + opt.bootstrap_dir);
        std::vector<LabelledRecording> boot;
        if (!read_labelled_corpus(opt.bootstrap_dir, boot, error)) return false;
        report.bootstrap_recordings = boot.size();
        say("training on " + std::to_string(boot.size()) + " labelled recordings");
        if (!aligner.bootstrap(boot, error)) return false;
    }
    say("aligning " + std::to_string(inputs.size()) + " recordings");
    const std::vector<AlignResult> results = aligner.align(inputs);

    const fs::path out_dir = opt.out_dir.empty() ? fs::path(opt.corpus_dir) : fs::path(opt.out_dir);
    fs::create_directories(out_dir, ec);
    for (size_t i = 0; i < inputs.size(); ++i) {
        const AlignResult &r = results[i];
        AlignedRecording rec;
        rec.name = inputs[i].name;
        rec.confidence = r.confidence;
        rec.worst_word_confidence = r.worst_word_confidence;
        rec.problem = r.problem;
        const fs::path lab = out_dir / (rec.name + ".lab");
        if (!r.ok) {
            fs::remove(lab, ec);  // an old label file would be built silently
            report.recordings.push_back(rec);
            continue;
        }
        std::ofstream out(lab);
        char line[96];
        std::snprintf(line, sizeof line, "%s%.3f\n", kConfidenceComment, r.confidence);
        out << line;
        for (const Label &l : r.labels) {
            std::snprintf(line, sizeof line, "%.4f %s\n", l.end, l.phone.c_str());
            out << line;
        }
        // Closing flushes the buffered lines, so the test that follows also catches a write that
        // fails only at that point. An output directory that could not be created shows up here as
        // well. Label files written earlier in the loop stay on disk.
        out.close();
        if (!out) {
            error = "cannot write " + lab.string();
            return false;
        }
        rec.labelled = true;
        rec.labels = lab.string();
        report.recordings.push_back(rec);
    }
    report.recordings.insert(report.recordings.end(), skipped.begin(), skipped.end());
    return true;
}

}  // namespace lumi_tools
