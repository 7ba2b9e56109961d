// Duration training data and the training run of the built-in tree.
#include "zdur_corpus.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "core/featpath.h"
#include "core/utterance.h"
#include "core/val.h"
#include "plugin/voice.h"
#include "host/utt.h"
#include "host/utterance_builder.h"
#include "lang/lexicon.h"
#include "lang/syllabify.h"
#include "latin9.h"
#include "pron_dict.h"
#include "unitsel/cart.h"
#include "unitsel/ffuncs.h"
#include "unitsel/phoneset.h"
#include "voice_is_lumi.h"

using namespace lumi;

namespace zdur_corpus {

namespace {

// Used both to gather the words the lexicon must load and to split tokens in sentence_utterance.
// The two cuts must agree, or a sentence would ask for a word that was never loaded.
constexpr const char *kPostPunctuation = ".,:;!?";

// Conses from the last item to the first, so the list keeps the order of the vector. No items give
// a null list.
val *string_list(const std::vector<std::string> &items) {
    val *list = nullptr;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        list = list_cons(make_string_value(it->c_str()), list);
    }
    return list;
}

// The value a feature path gives, as the tree compares it: a string, or an
// integer in decimal.
std::string feature_text(const item *it, const char *path) {
    val *v = path_value(it, path);
    // The text is copied into out before v is released below, so the result does not depend on the
    // value's lifetime.
    std::string out = v->type == VT_INT ? std::to_string(v->v.i) : value_as_string(v);
    value_release(value_hold(v));
    return out;
}

bool is_pause(const item *seg) { return std::strcmp(path_string(seg, "name"), "pau") == 0; }

// An utterance with its measured durations. ms is indexed by position in the Segment relation,
// pauses included. utt is a plain pointer, freed by the cleanup lambda in train.
struct Built {
    utterance *utt;
    std::vector<double> ms;
};

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

Lexicon load_lexicon(const std::string &dictionary, const std::string &mapping,
                     const std::set<std::string> *only) {
    lumi_pron::PhoneMapping map = lumi_pron::load_phone_mapping(mapping);
    Lexicon lex;
    std::istringstream in(lumi_pron::read_file(dictionary));
    for (std::string line; std::getline(in, line);) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string word;
        // Words are converted before the lookup, so the names in only must be ISO-8859-15 too. A
        // word that cannot be converted is left out, like a line without a tab.
        if (!utf8_to_latin9(line.substr(0, tab), &word)) continue;
        if (only != nullptr && only->count(word) == 0) continue;
        // emplace does not overwrite, so the first transcription wins when a word is listed more
        // than once.
        lex.emplace(word, map.map(line.substr(tab + 1)));
    }
    return lex;
}

utterance *sentence_utterance(const voice *v, const std::string &sentence, const Lexicon &lex,
                              std::string *error) {
    utterance *utt = utterance_new(v);
    lumi_host::UtteranceBuilder b(utt);
    item *phrase = nullptr;
    std::istringstream in(sentence);
    for (std::string token; in >> token;) {
        // "Haus," gives the name "Haus" and the punctuation ",". A token of punctuation alone,
        // such as "...", finds no cut: its name is empty and it is added below without words.
        // Punctuation at the front of a token stays in the name.
        size_t cut = token.find_last_not_of(kPostPunctuation);
        std::string name = cut == std::string::npos ? "" : token.substr(0, cut + 1);
        std::string punc = token.substr(name.size());
        if (!name.empty() && lex.find(name) == lex.end()) {
            *error = "word not in the dictionary: " + lumi_pron::latin9_to_utf8(name);
            // The half-built utterance is freed here, so a caller that gets null has nothing to
            // delete.
            utterance_delete(utt);
            return nullptr;
        }
        item *t = b.add_token(name.c_str(), punc.c_str());
        val *words = name.empty() ? nullptr : list_cons(make_string_value(name.c_str()), nullptr);
        lumi_host::add_token_words(&b, t, words, &phrase);
        value_release(words);
    }
    lumi_host::BuildOptions options;
    options.durations = false;  // measured instead
    // Captures lex by reference, which holds because finish_utterance is called with these options
    // while lex is still in scope.
    options.pronounce = [&lex](item *word) -> val * {
        const char *name = path_string(word, "name");
        auto it = lex.find(name);
        if (it == lex.end()) return nullptr;
        return lex::stress_phones(
            voice_phoneset(), syl_boundaries_func(string_list(it->second)), gpos_label(name));
    };
    lumi_host::finish_utterance(&b, options);
    return utt;
}

// Walks the segments once and opens a new group at each change of parent word. Each segment adds
// exactly one name, so the phones of all groups, read in order, line up with the Segment relation.
std::vector<espeak_render::Word> render_words(utterance *utt) {
    std::vector<espeak_render::Word> words;
    const item *current = nullptr;
    for (item *s = utterance_relation(utt, "Segment")->head; s != nullptr; s = item_next(s)) {
        if (is_pause(s)) {
            words.push_back({"pau"});
            // Forgetting the word makes the next segment open a group of its own instead of
            // joining the pause.
            current = nullptr;
            continue;
        }
        const item *word = path_item(s, "R:SylStructure.parent.parent");
        if (current == nullptr || word == nullptr || !item_same(word, current)) {
            words.emplace_back();
            current = word;
        }
        std::string name = path_string(s, "name");
        // Stress belongs to the syllable, so every segment in it would see it; the vowel test puts
        // the mark on vowels alone.
        if (std::strcmp(path_string(s, "ph_vc"), "+") == 0 &&
            path_int(s, "R:SylStructure.parent.stress") > 0) {
            name += "1";
        }
        words.back().push_back(name);
    }
    return words;
}

bool espeak_durations(espeak_render::Renderer *r, utterance *utt, std::vector<double> *ms,
                      std::string *error) {
    espeak_render::Rendering out;
    if (!r->render(render_words(utt), &out, error)) return false;
    ms->clear();
    for (const auto &p : out.phones) {
        // Start and end are sample positions: 2205 samples at 22050 per second give 100 ms. Entry
        // i is later read as the duration of segment i.
        ms->push_back(1000.0 * static_cast<double>(p.end - p.start) / out.sample_rate);
    }
    return true;
}

bool read_label_file(const std::string &path, std::vector<std::pair<std::string, double>> *labels,
                     std::string *error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    labels->clear();
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before blank and comment lines are skipped, so the number in an error message is
        // the line's place in the file.
        ++n;
        std::istringstream cols(line);
        std::string name;
        if (!(cols >> name) || name[0] == '#') continue;
        double seconds;
        std::string rest;
        // A missing number, a third column or a negative duration ends the read. The negated
        // comparison also refuses NaN, while zero is accepted. Labels read before the bad line
        // stay in the vector.
        if (!(cols >> seconds) || (cols >> rest) || !(seconds >= 0)) {
            *error = path + ":" + std::to_string(n) + ": expected a segment name and a duration";
            return false;
        }
        labels->emplace_back(name, seconds);
    }
    return true;
}

// Appends to out without clearing it, so train can gather many utterances in one vector. The
// features follow the order of question_features, which grow_tree relies on when it pairs them by
// index.
void collect_samples(utterance *utt, const std::vector<double> &ms,
                     std::vector<zdur_train::Sample> *out) {
    const auto &paths = zdur_train::question_features();
    size_t i = 0;
    // i advances in the loop header, so the continue for a pause still steps past that pause's
    // duration.
    for (item *s = utterance_relation(utt, "Segment")->head; s != nullptr; s = item_next(s), ++i) {
        if (is_pause(s)) continue;
        zdur_train::Sample sample;
        sample.phone = path_string(s, "name");
        // at() throws when there are fewer durations than segments.
        sample.duration_ms = ms.at(i);
        for (const std::string &p : paths) sample.features.push_back(feature_text(s, p.c_str()));
        out->push_back(std::move(sample));
    }
}

// Both sources fill the same list of built utterances; the split, the training and the held-out
// figures below do not depend on where the durations came from.
bool train(const Config &config, Result *result, std::string *error) {
    *result = Result{};
    voice *v = voice_without_database();
    std::vector<Built> built;
    // Every return below calls this first. The utterances go before the voice they were built
    // with.
    auto cleanup = [&]() {
        for (Built &b : built) utterance_delete(b.utt);
        unregister_voice(v);
    };

    if (!config.labels_dir.empty()) {
        // A recorded corpus: NAME.lab with NAME.txt, read by the voice's front end.
        std::vector<std::string> labs;
        for (const auto &e : std::filesystem::directory_iterator(config.labels_dir)) {
            if (e.path().extension() == ".lab") labs.push_back(e.path().string());
        }
        // Directory order is unspecified. Sorting fixes the index of each utterance, without which
        // the same seed could hold out different ones.
        std::sort(labs.begin(), labs.end());
        for (const std::string &lab : labs) {
            std::vector<std::pair<std::string, double>> labels;
            if (!read_label_file(lab, &labels, error)) {
                cleanup();
                return false;
            }
            std::string text_path = lab.substr(0, lab.size() - 4) + ".txt";
            std::string text;
            if (!utf8_to_latin9(read_all(text_path), &text)) {
                *error = text_path + ": not UTF-8 text in ISO-8859-15";
                cleanup();
                return false;
            }
            utterance *utt = lumi_host::build_utterance(v, text.c_str());
            std::vector<double> ms;
            size_t i = 0;
            bool match = true;
            for (item *s = utterance_relation(utt, "Segment")->head; s != nullptr;
                 s = item_next(s), ++i) {
                // Labels are paired with segments by position, so the names must agree one by one;
                // otherwise a duration would land on the wrong phone.
                if (i >= labels.size() || labels[i].first != path_string(s, "name")) {
                    match = false;
                    break;
                }
                ms.push_back(1000.0 * labels[i].second);
            }
            // The second test catches surplus labels: with 12 segments and 13 labels the loop ends
            // with match still true and i at 12. Such a recording is counted and left out, and the
            // run goes on.
            if (!match || i != labels.size()) {
                ++result->skipped;
                utterance_delete(utt);
                continue;
            }
            built.push_back({utt, ms});
        }
        result->provenance =
            "Trained on a recorded corpus of " + std::to_string(built.size()) + " label files.";
    } else {
        std::ifstream in(config.sentences);
        if (!in) {
            *error = "cannot read " + config.sentences;
            cleanup();
            return false;
        }
        std::vector<std::string> sentences;
        std::set<std::string> needed;
        for (std::string line; std::getline(in, line);) {
            std::string sentence;
            if (line.empty() || !utf8_to_latin9(line, &sentence)) continue;
            sentences.push_back(sentence);
            std::istringstream words(sentence);
            for (std::string w; words >> w;) {
                size_t cut = w.find_last_not_of(kPostPunctuation);
                if (cut != std::string::npos) needed.insert(w.substr(0, cut + 1));
            }
        }
        Lexicon lex;
        // load_lexicon reports unreadable files by throwing; the exception is turned into this
        // function's error message so that cleanup still runs.
        try {
            lex = load_lexicon(config.dictionary, config.mapping, &needed);
        } catch (const std::exception &e) {
            *error = e.what();
            cleanup();
            return false;
        }
        std::unique_ptr<espeak_render::Renderer> r =
            espeak_render::Renderer::open(config.espeak, error);
        if (!r) {
            cleanup();
            return false;
        }
        for (const std::string &sentence : sentences) {
            std::string why;
            utterance *utt = sentence_utterance(v, sentence, lex, &why);
            std::vector<double> ms;
            // A null utt means a word was not in the lexicon and the utterance is already freed.
            // If only the rendering failed, utt is still owned here and must be deleted. The
            // reason in why is not passed on.
            if (utt == nullptr || !espeak_durations(r.get(), utt, &ms, &why)) {
                ++result->skipped;
                if (utt != nullptr) utterance_delete(utt);
                continue;
            }
            built.push_back({utt, ms});
        }
        result->provenance = "Trained on espeak-ng (" + config.espeak.voice + ", rate " +
                             std::to_string(config.espeak.rate) + ") renderings of " +
                             config.corpus_label + ".";
    }
    result->utterances = static_cast<int>(built.size());
    if (built.empty()) {
        *error = "no usable utterances";
        cleanup();
        return false;
    }

    // A seeded share of the utterances is held out for the figures.
    std::vector<size_t> order(built.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 rng(config.seed);
    // A Fisher-Yates shuffle written out by hand: the standard fixes the output of mt19937 but not
    // how std::shuffle uses it, so this gives the same split with any library.
    for (size_t i = order.size(); i > 1; --i) {
        std::swap(order[i - 1], order[rng() % i]);
    }
    // Rounded down: a share of 0.1 holds out 2 of 25 utterances and none of 9. Whole utterances
    // are held out, so neighbouring segments never fall on both sides of the split.
    size_t n_held = static_cast<size_t>(std::floor(config.held_out * built.size()));
    std::vector<zdur_train::Sample> train_samples;
    for (size_t k = n_held; k < order.size(); ++k) {
        collect_samples(built[order[k]].utt, built[order[k]].ms, &train_samples);
    }
    std::vector<std::string> phones;
    const phoneset *ps = voice_phoneset();
    for (int32_t i = 0; i < ps->num_phones; ++i) phones.push_back(ps->phonenames[i]);
    // Computed from the training samples alone, so the per-phone means compared below have not
    // seen the held-out durations either. Passing the whole phone set gives each phone a record;
    // one with fewer than 3 samples takes the figures of all samples together.
    result->stats = zdur_train::phone_stats(train_samples, phones);
    if (!zdur_train::grow_tree(train_samples, result->stats, config.tree, &result->tree, error)) {
        cleanup();
        return false;
    }
    result->train_segments = train_samples.size();

    // Held-out figures, through the voice's walker on the utterances.
    std::vector<std::array<char, kZdurSlotBytes>> slots(result->tree.strings.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        // string::copy writes no terminator, so the slot is zeroed first and the copy stops one
        // byte short of its end.
        slots[i].fill(0);
        result->tree.strings[i].copy(slots[i].data(), kZdurSlotBytes - 1);
    }
    // The cart only points into result->tree and slots, so neither may be resized while it is in
    // use.
    zdur_cart cart{result->tree.stats.data(),
                   reinterpret_cast<const char(*)[kZdurSlotBytes]>(slots.data()),
                   result->tree.nodes.data()};
    double sq_tree = 0, sq_mean = 0;
    size_t n = 0;
    for (size_t k = 0; k < n_held; ++k) {
        const Built &b = built[order[k]];
        size_t i = 0;
        for (item *s = utterance_relation(b.utt, "Segment")->head; s != nullptr;
             s = item_next(s), ++i) {
            if (is_pause(s)) continue;
            double actual = b.ms[i];
            double tree_ms = zdur_cart_predict(&cart, s);
            const char *name = path_string(s, "name");
            double mean_ms = 0;
            for (const auto &st : result->stats) {
                if (st.phone == name) mean_ms = st.mean;
            }
            // Both errors are summed over the same segments, which makes the two figures
            // comparable. Errors of 10 and 20 ms give sqrt((100 + 400) / 2), about 15.8 ms.
            sq_tree += (tree_ms - actual) * (tree_ms - actual);
            sq_mean += (mean_ms - actual) * (mean_ms - actual);
            ++n;
        }
    }
    result->held_out_segments = n;
    // With nothing held out, n is 0 and the figures are reported as 0 instead of dividing by zero.
    result->rmse_tree_ms = n ? std::sqrt(sq_tree / n) : 0;
    result->rmse_mean_ms = n ? std::sqrt(sq_mean / n) : 0;
    cleanup();
    return true;
}

}  // namespace zdur_corpus
