/*
 * Turns a word list and, if given, running text into numbered recordings with matching label and
 * text files. The voice first reads each dictionary word alone; those readings decide which words
 * are chosen, which are said again and which pairs are joined, and all of these are collected as
 * groups and cut into sentences. Running sentences and grouped sentences then go through the same
 * local function, which reads, renders, compares phones and writes. Text stays in ISO-8859-15
 * inside and becomes UTF-8 when written out or reported. The closing diphone counts come from
 * recordings written, not from the plan.
 */
#include "voice_corpus.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <unordered_map>

#include "core/utterance.h"
#include "core/val.h"
#include "corpus_select.h"
#include "host/targets.h"
#include "host/utterance_builder.h"
#include "latin9.h"
#include "recording.h"
#include "unitsel/phoneset.h"

using namespace lumi;

namespace fs = std::filesystem;
namespace er = espeak_render;

namespace lumi_tools {

namespace {

// espeak-ng's own pauses are short; the corpus keeps at least this much
// silence per pause, so that units at pauses hold some of it.
constexpr double kMinPauseSeconds = 0.1;

// The word item of a segment, or null for a pause.
const item *word_of(const item *segment, const item **syllable) {
    // A pause is known by having no place in SylStructure, not by its name. *syllable is then left
    // untouched, so the caller sets it to null beforehand.
    const item *in_structure = item_in_relation(segment, "SylStructure");
    if (!in_structure) return nullptr;
    *syllable = item_parent(in_structure);
    return *syllable ? item_parent(*syllable) : nullptr;
}

// A dictionary word that passed the reading check. The choice, the holders and the end and start
// tables all refer to candidates by index, so their vector must keep its order once the choice
// input is built.
struct Candidate {
    std::string text;  // ISO-8859-15
    VoiceReading reading;
};

// Needs at least three phones, which the candidate check ensures. For pau, a, b, pau the last
// phone is index 4 - 2 = 2 (b) and the first is index 1 (a); a word of one phone gives the same
// phone for both.
std::string phone_of_word_end(const VoiceReading &r, bool last) {
    // The reading is pau, phones..., pau.
    return last ? r.phones[r.phones.size() - 2] : r.phones[1];
}

// Reads the dictionary's first column, converted to ISO-8859-15; duplicates
// (the dictionary lists some words more than once) are dropped.
bool dictionary_words(const std::string &path, std::vector<std::string> &words,
                      std::string &error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the dictionary " + path;
        return false;
    }
    std::set<std::string> seen;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        // Without a tab, find gives npos and substr keeps the whole line, so a plain word list
        // works too.
        std::string word = line.substr(0, line.find('\t'));
        std::string latin;
        if (word.empty() || !utf8_to_latin9(word, &latin)) continue;
        // Duplicates are judged on the converted text, and words keep the order of the file.
        if (seen.insert(latin).second) words.push_back(latin);
    }
    return true;
}

// One recording's text: groups joined by ", ", ended by ".".
std::string sentence_of(const std::vector<std::string> &groups) {
    // Groups "a" and "b" give "a, b."; a single group gives "a.".
    std::string s;
    for (size_t i = 0; i < groups.size(); ++i) s += (i ? ", " : "") + groups[i];
    return s + ".";
}

}  // namespace

// Walks the Segment relation once and fills both lists together: one phone per segment, and one
// word entry per word or pause. A word with phones a, b, c, a syllable break after b and stress on
// the vowel b becomes {"a", "b1", "-", "c"}. The utterance belongs to this function and is deleted
// before returning, so names are copied into strings.
bool read_text(const voice *v, const std::string &latin9_text, VoiceReading &out) {
    out = {};
    utterance *utt = lumi_host::build_utterance(v, latin9_text.c_str());
    if (!utt) return false;
    static const lumi_host::PhoneTable phones(voice_phoneset());
    const relation *segments = utterance_relation(utt, "Segment");
    const item *word = nullptr, *syllable = nullptr;
    for (const item *s = segments ? segments->head : nullptr; s; s = item_next(s)) {
        const std::string name = item_feature_string(s, "name");
        out.phones.push_back(name);
        const item *syl = nullptr;
        const item *w = word_of(s, &syl);
        if (!w) {
            out.words.push_back({"pau"});
            // Forgetting the word makes the next phone open a new entry, whatever came before the
            // pause.
            word = syllable = nullptr;
            continue;
        }
        if (!word || !item_same(w, word)) {
            out.words.emplace_back();
            word = w;
        } else if (!item_same(syl, syllable)) {
            // The separator stands only between syllables of one word; a new word takes the branch
            // above and starts without it.
            out.words.back().push_back("-");
        }
        syllable = syl;
        const bool vowel = std::string(phones.vc(phones.id(name.c_str()))) == "+";
        const bool stressed = item_feature_int(syl, "stress") == 1;
        // Stress is stored on the syllable but marked on its vowel, so the consonants stay plain.
        // out.phones keeps the unmarked name, which record() later compares with the rendered one.
        out.words.back().push_back(vowel && stressed ? name + "1" : name);
    }
    utterance_delete(utt);
    return !out.phones.empty();
}

// A failure partway leaves the recordings already written in place, and a new run into the same
// directory is then refused by the check below.
bool make_voice_corpus(const voice *v, const VoiceCorpusOptions &opt, VoiceCorpusSummary &summary,
                       std::string &error) {
    summary = {};
    std::error_code ec;
    // Old recordings would be built into the voice with the new ones.
    if (fs::is_directory(opt.out_dir, ec))
        for (const auto &e : fs::directory_iterator(opt.out_dir, ec)) {
            const std::string ext = e.path().extension().string();
            if (ext == ".wav" || ext == ".flac" || ext == ".lab") {
                error = opt.out_dir + " already holds recordings; give an empty directory";
                return false;
            }
        }
    std::vector<std::string> words;
    if (!dictionary_words(opt.dictionary, words, error)) return false;
    summary.dictionary_words = words.size();

    // Every word read on its own, between pauses, as the choice assumes.
    std::vector<Candidate> candidates;
    for (const std::string &w : words) {
        Candidate c;
        c.text = w;
        // Unreadable words are dropped without a message; they show only as the difference between
        // dictionary_words and candidates.
        if (!read_text(v, w, c.reading)) continue;
        const auto &p = c.reading.phones;
        // The size test comes first because the search range and the later look-ups of first and
        // last phone rely on it. The search covers only the inner phones, and reaching p.end() - 1
        // means that no pause lies inside the word.
        if (p.size() < 3 || p.front() != "pau" || p.back() != "pau" ||
            std::find(p.begin() + 1, p.end() - 1, "pau") != p.end() - 1)
            continue;
        candidates.push_back(std::move(c));
    }
    summary.candidates = candidates.size();
    if (candidates.empty()) {
        error = "the dictionary " + opt.dictionary + " gives no words";
        return false;
    }

    std::set<std::string> wanted_set;
    std::vector<CorpusCandidate> choice_input;
    for (const Candidate &c : candidates) {
        for (const std::string &d : diphones_of(c.reading.phones)) wanted_set.insert(d);
        choice_input.push_back({c.text, c.reading.phones});
    }
    const std::vector<std::string> wanted(wanted_set.begin(), wanted_set.end());
    CorpusChoice choice = choose_corpus(choice_input, wanted, opt.target);
    summary.rare = choice.short_of;
    // Cutting the list keeps the earliest picks. A limit also turns off the repeats and join
    // phrases below, so that the groups never exceed max_words.
    if (opt.max_words && choice.chosen.size() > opt.max_words) choice.chosen.resize(opt.max_words);
    summary.carrier_words = choice.chosen.size();

    // Texts between pauses: the carrier words, then two-word phrases for the
    // word joins that occur nowhere in the carriers.
    std::vector<std::string> groups;
    std::set<std::string> in_carriers;
    for (size_t i : choice.chosen) {
        groups.push_back(candidates[i].text);
        for (const std::string &d : diphones_of(candidates[i].reading.phones))
            in_carriers.insert(d);
    }
    if (!opt.max_words && !choice.short_of.empty()) {
        // Diphones that too few dictionary words hold: their words once more,
        // in turn, until each has the wanted count.
        std::map<std::string, int> count;
        for (size_t i : choice.chosen)
            for (const std::string &d : diphones_of(candidates[i].reading.phones)) ++count[d];
        std::map<std::string, std::vector<size_t>> holders;
        // Creates an entry for each scarce diphone beforehand, so that the find() below passes
        // over all others.
        for (const std::string &d : choice.short_of) holders[d];
        for (size_t i = 0; i < candidates.size(); ++i)
            for (const std::string &d : diphones_of(candidates[i].reading.phones)) {
                auto it = holders.find(d);
                // Indices arrive in rising order, so comparing with the last one is enough to list
                // a word once even if it holds the diphone twice.
                if (it != holders.end() && (it->second.empty() || it->second.back() != i))
                    it->second.push_back(i);
            }
        for (const auto &[d, words] : holders) {
            // Ends because each holder contains d and so raises count[d] every time. With a target
            // of 3, a count of 1 and one holder that has d once, the word is said twice more. The
            // other diphones of a repeated word are counted too, which can spare later repeats.
            for (size_t k = 0; !words.empty() && count[d] < opt.target; ++k) {
                const size_t i = words[k % words.size()];
                groups.push_back(candidates[i].text);
                for (const std::string &e : diphones_of(candidates[i].reading.phones)) ++count[e];
                ++summary.repeated_words;
            }
        }
    }
    if (opt.word_joins && !opt.max_words) {
        // The shortest word for each end phone and each start phone.
        std::unordered_map<std::string, size_t> by_end, by_start;
        for (size_t i = 0; i < candidates.size(); ++i) {
            const size_t len = candidates[i].reading.phones.size();
            auto keep = [&](std::unordered_map<std::string, size_t> &m, const std::string &p) {
                auto it = m.find(p);
                // Only a strictly shorter word replaces the one kept, so ties go to the earlier
                // dictionary word.
                if (it == m.end() || candidates[it->second].reading.phones.size() > len) m[p] = i;
            };
            keep(by_end, phone_of_word_end(candidates[i].reading, true));
            keep(by_start, phone_of_word_end(candidates[i].reading, false));
        }
        // Copied into ordered maps because the iteration order of an unordered_map is unspecified,
        // and it would decide the order of phrases and thus the numbering of recordings.
        std::map<std::string, size_t> ends(by_end.begin(), by_end.end());
        std::map<std::string, size_t> starts(by_start.begin(), by_start.end());
        for (const auto &[l, wi] : ends)
            for (const auto &[r, wj] : starts)
                if (!in_carriers.count(l + "-" + r)) {
                    // The first word ends in l and the second starts with r; with only a space
                    // between them, the join l-r is meant to be spoken without a pause.
                    groups.push_back(candidates[wi].text + " " + candidates[wj].text);
                    in_carriers.insert(l + "-" + r);
                    ++summary.join_phrases;
                }
    }

    std::vector<std::vector<std::string>> sentences;
    // 25 groups at 10 per sentence give sentences of 10, 10 and 5. words_per_sentence is the loop
    // step and must be at least 1.
    for (size_t i = 0; i < groups.size(); i += opt.words_per_sentence)
        sentences.emplace_back(groups.begin() + static_cast<long>(i),
                               groups.begin() + static_cast<long>(std::min(
                                                    groups.size(), i + opt.words_per_sentence)));

    fs::create_directories(opt.out_dir, ec);
    if (ec) {
        error = "cannot create " + opt.out_dir + ": " + ec.message();
        return false;
    }
    auto renderer = er::Renderer::open(opt.espeak, &error);
    if (!renderer) return false;

    std::map<std::string, int> counts;
    // Renders one text into a recording; false when espeak-ng cannot.
    auto record = [&](const std::string &text, std::string &why) {
        VoiceReading reading;
        if (!read_text(v, text, reading)) {
            why = "the voice does not read it";
            return false;
        }
        er::Rendering r;
        if (!renderer->render(reading.words, &r, &why)) return false;
        // Equal lengths must be settled before the loop below indexes both lists with the same i.
        if (r.phones.size() != reading.phones.size()) {
            why = "espeak-ng gave other phones";
            return false;
        }
        // A stop's closure belongs to the stop, so that cutting a unit at the
        // middle of a stop or of the phone before keeps their sounds.
        static const lumi_host::PhoneTable table(voice_phoneset());
        er::give_closures_to_stops(&r, [](const std::string &name) {
            return std::strcmp(table.ctype(table.id(name.c_str())), "p") == 0;
        });
        for (size_t i = 0; i < r.phones.size(); ++i) {
            if (r.phones[i].name != reading.phones[i]) {
                why = "espeak-ng gave other phones";
                return false;
            }
            // The minimum in samples: 0.1 s at 22050 Hz is 2205.
            const int64_t min_pause = static_cast<int64_t>(kMinPauseSeconds * r.sample_rate);
            if (r.phones[i].name == "pau" && r.phones[i].end - r.phones[i].start < min_pause)
                er::set_pause_length(&r, i, min_pause);
        }
        // The number advances only after a successful recording, so a failed text leaves no gap:
        // with 0 recordings so far the stem is s00001.
        char stem[16];
        std::snprintf(stem, sizeof stem, "s%05zu", summary.recordings + 1);
        const std::string base = (fs::path(opt.out_dir) / stem).string();
        std::ofstream lab(base + ".lab");
        char line[64];
        for (const er::AlignedPhone &p : r.phones) {
            // Written after the pauses are lengthened, so the times match the final samples. Each
            // line gives a phone's end in seconds: sample 11025 at 22050 Hz becomes 0.500000.
            std::snprintf(line, sizeof line, "%.6f %s\n",
                          static_cast<double>(p.end) / r.sample_rate, p.name.c_str());
            lab << line;
        }
        std::ofstream(base + ".txt") << latin9_to_utf8(text) << "\n";
        if (!lab || !write_wav(base + ".wav", r.samples, r.sample_rate, why)) {
            // The callers look for the prefix "cannot write" to tell an output failure, which
            // stops the run, from a text that merely cannot be rendered. Keep the wording in step
            // with them.
            why = "cannot write " + base + ": " + why;
            return false;
        }
        for (const std::string &d : diphones_of(reading.phones)) ++counts[d];
        ++summary.recordings;
        summary.seconds += static_cast<double>(r.samples.size()) / r.sample_rate;
        return true;
    };

    // Running text: sentences chosen for diphones in context.
    std::vector<std::string> running;
    if (!opt.running_text.empty()) {
        // Held-out sentences are matched as whole lines, byte for byte, before conversion.
        std::set<std::string> held;
        for (const std::string &f : opt.held_out) {
            std::ifstream in(f);
            if (!in) {
                error = "cannot read " + f;
                return false;
            }
            for (std::string line; std::getline(in, line);) held.insert(line);
        }
        std::ifstream in(opt.running_text);
        if (!in) {
            error = "cannot read " + opt.running_text;
            return false;
        }
        std::vector<CorpusCandidate> pool;
        std::vector<std::vector<std::string>> pool_keys;
        std::set<std::string> keys;
        for (std::string line; std::getline(in, line);) {
            std::string latin;
            if (line.empty() || line[0] == '#' || held.count(line) ||
                !utf8_to_latin9(line, &latin))
                continue;
            VoiceReading reading;
            if (!read_text(v, latin, reading)) continue;
            // pool_keys and pool run in parallel, so both grow only once the sentence has been
            // read.
            pool_keys.push_back(diphones_in_context(reading.phones));
            keys.insert(pool_keys.back().begin(), pool_keys.back().end());
            pool.push_back({latin, reading.phones});
        }
        summary.running_candidates = pool.size();
        CorpusChoice pick =
            choose_corpus(pool, pool_keys, {keys.begin(), keys.end()}, opt.running_target);
        if (pick.chosen.size() > opt.running_sentences) pick.chosen.resize(opt.running_sentences);
        for (size_t i : pick.chosen) running.push_back(pool[i].text);
    }

    // Counts planned texts, not files: a sentence that falls back to single groups still advances
    // progress by one.
    const size_t total = sentences.size() + running.size();
    for (size_t k = 0; k < running.size(); ++k) {
        std::string why;
        if (record(running[k], why)) {
            ++summary.running_recordings;
        } else {
            if (why.rfind("cannot write", 0) == 0) {
                error = why;
                return false;
            }
            summary.unrenderable.push_back(latin9_to_utf8(running[k]) + ": " + why);
        }
        if (opt.progress) opt.progress(k + 1, total);
    }
    for (size_t s = 0; s < sentences.size(); ++s) {
        std::string why;
        // A text refused for its phones has written no files, so saying its groups again one by
        // one duplicates nothing.
        if (!record(sentence_of(sentences[s]), why)) {
            if (why.rfind("cannot write", 0) == 0) {
                error = why;
                return false;
            }
            // Each group on its own, so one bad word costs only itself.
            for (const std::string &g : sentences[s])
                if (!record(sentence_of({g}), why))
                    summary.unrenderable.push_back(latin9_to_utf8(g) + ": " + why);
        }
        if (opt.progress) opt.progress(running.size() + s + 1, total);
    }

    for (const std::string &d : wanted) {
        // Looked up with find() so that diphones never recorded are reported as 0 in wanted
        // without gaining empty entries in in_corpus.
        auto it = counts.find(d);
        summary.wanted[d] = it == counts.end() ? 0 : it->second;
        if (summary.wanted[d] < opt.target) summary.short_of.push_back(d);
    }
    // Moved only now, since the loop above still reads the counts.
    summary.in_corpus = std::move(counts);
    return true;
}

}  // namespace lumi_tools
