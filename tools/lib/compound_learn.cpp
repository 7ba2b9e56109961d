#include "compound_learn.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "lexicon_compile.h"
#include "lts_train.h"

using namespace lumi;

namespace lumi_pron {

namespace {

bool byte_less(const std::string &a, const std::string &b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

bool has_vowel(const std::string &s) {
    static const std::string kVowels = "a\341e\351i\355o\363u\372y\375\346\366";
    return s.find_first_of(kVowels) != std::string::npos;
}

// Long vowel phones and their short partners: same name without the
// doubled letter ("aa" a, "iih" ih, "ooe" oe, "uue" ue).
const std::vector<std::pair<std::string, std::string>> &vowel_pairs() {
    static const std::vector<std::pair<std::string, std::string>> pairs = {
        {"aa", "a"}, {"ee", "e"},   {"ii", "i"}, {"iih", "ih"},
        {"oo", "o"}, {"ooe", "oe"}, {"uu", "u"}, {"uue", "ue"}};
    return pairs;
}

// Strings s of 1 to max_len letters such that at least min_words words are
// x + s + y with x and y words (x and y at least 3 letters, y with a vowel,
// x + s not a word).
std::vector<std::string> learn_links(const std::unordered_set<std::string> &words,
                                     const CompoundLearnOptions &o) {
    std::map<std::string, int> count;
    const size_t m = lex::kCompoundMinPart;
    for (const std::string &w : words) {
        std::set<std::string> seen;
        for (size_t i = m; i + m < w.size(); ++i) {
            if (!words.count(w.substr(0, i))) continue;
            for (int len = 1; len <= o.max_link_len; ++len) {
                const size_t j = i + static_cast<size_t>(len);
                if (j + m > w.size()) break;
                const std::string link = w.substr(i, static_cast<size_t>(len));
                if (words.count(w.substr(0, j))) continue;
                const std::string rest = w.substr(j);
                if (words.count(rest) && has_vowel(rest)) seen.insert(link);
            }
        }
        for (const std::string &s : seen) ++count[s];
    }
    std::vector<std::string> out;
    for (const auto &[s, c] : count)
        if (c >= o.min_link_words) out.push_back(s);
    std::sort(out.begin(), out.end(), byte_less);
    return out;
}

// Endings e such that at least min_words words are x + e with x a word of
// at least 3 letters.
std::vector<std::string> learn_endings(const std::unordered_set<std::string> &words,
                                       const CompoundLearnOptions &o) {
    std::map<std::string, int> count;
    const size_t m = lex::kCompoundMinPart;
    for (const std::string &w : words)
        for (int len = 1; len <= o.max_ending_len; ++len) {
            if (w.size() < m + static_cast<size_t>(len)) break;
            const size_t i = w.size() - static_cast<size_t>(len);
            if (words.count(w.substr(0, i))) ++count[w.substr(i)];
        }
    std::vector<std::string> out;
    for (const auto &[s, c] : count)
        if (c >= o.min_ending_words) out.push_back(s);
    std::sort(out.begin(), out.end(), byte_less);
    return out;
}

// Long vowels that the dictionary's two-part compounds x + y (phones of the
// compound as many as those of x and y together, so that they pair one to
// one) mostly give short in y.
std::vector<std::pair<std::string, std::string>> learn_shortened(
    const std::vector<PronEntry> &entries) {
    std::unordered_map<std::string, const std::vector<std::string> *> phones;
    for (const PronEntry &e : entries) phones[e.word] = &e.phones;
    std::map<std::string, std::pair<int, int>> tally;  // long vowel: kept, shortened
    const size_t m = lex::kCompoundMinPart;
    for (const PronEntry &e : entries) {
        const std::string &w = e.word;
        for (size_t i = w.size() > m ? w.size() - m : 0; i >= m; --i) {
            auto a = phones.find(w.substr(0, i));
            auto b = phones.find(w.substr(i));
            if (a == phones.end() || b == phones.end()) continue;
            const auto &pa = *a->second, &pb = *b->second;
            if (pa.size() + pb.size() == e.phones.size() &&
                std::equal(pa.begin(), pa.end(), e.phones.begin())) {
                for (size_t k = 0; k < pb.size(); ++k)
                    for (const auto &[lng, shrt] : vowel_pairs()) {
                        if (pb[k] != lng) continue;
                        const std::string &got = e.phones[pa.size() + k];
                        if (got == lng) ++tally[lng].first;
                        if (got == shrt) ++tally[lng].second;
                    }
            }
            break;  // the longest first part only
        }
    }
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &[lng, shrt] : vowel_pairs()) {
        const auto t = tally[lng];
        if (t.second > t.first) out.emplace_back(lng, shrt);
    }
    return out;
}

std::vector<std::string> split_names(const char *s) { return split_blanks(s); }

// Assigns the reference phones of a word to its letters by the fewest edits
// against the trees' phones, each of which knows its letter.
std::vector<std::string> reference_by_letter(const std::vector<std::string> &ref,
                                             const std::vector<std::string> &guess,
                                             const std::vector<int> &guess_letter, int letters) {
    const size_t rows = ref.size(), cols = guess.size();
    std::vector<std::vector<int>> cost(rows + 1, std::vector<int>(cols + 1));
    for (size_t i = 0; i <= rows; ++i) cost[i][0] = static_cast<int>(i);
    for (size_t j = 0; j <= cols; ++j) cost[0][j] = static_cast<int>(j);
    for (size_t i = 1; i <= rows; ++i)
        for (size_t j = 1; j <= cols; ++j)
            cost[i][j] = std::min({cost[i - 1][j - 1] + (ref[i - 1] == guess[j - 1] ? 0 : 1),
                                   cost[i - 1][j] + 1, cost[i][j - 1] + 1});
    std::vector<int> letter_of(rows, 0);
    size_t i = rows, j = cols;
    int next = letters - 1;
    while (i > 0) {
        const int same = j > 0 && ref[i - 1] == guess[j - 1] ? 0 : 1;
        if (j > 0 && cost[i][j] == cost[i - 1][j - 1] + same) {
            letter_of[i - 1] = next = guess_letter[j - 1];
            --i;
            --j;
        } else if (j > 0 && cost[i][j] == cost[i][j - 1] + 1) {
            --j;
        } else {
            letter_of[--i] = next;
        }
    }
    std::vector<std::string> out(static_cast<size_t>(letters));
    int last = 0;
    for (size_t k = 0; k < rows; ++k) {
        const int l = std::max(last, letter_of[k]);
        last = l;
        std::string &to = out[static_cast<size_t>(l)];
        to += (to.empty() ? "" : " ") + ref[k];
    }
    return out;
}

std::vector<std::string> learn_dictionary_letters(const std::vector<PronEntry> &entries,
                                                  const CompoundData &data,
                                                  const CompoundLearnOptions &o) {
    std::vector<PronEntry> rest, fold;
    for (size_t i = 0; i < entries.size(); ++i)
        (i % static_cast<size_t>(o.fold) == static_cast<size_t>(o.fold) / 2 ? fold : rest)
            .push_back(entries[i]);
    const LtsModel model = train_lts(rest);
    const lts_rules trees = model.rules();
    const CompiledLexicon compiled = compile_lexicon(entries);
    const LexiconView view(compiled, &trees);
    const compound_rules rules = data.rules();
    std::map<std::string, std::pair<int, int>> wins;  // key: entries, trees
    std::vector<lex::CompoundLetter> letters(lex::kCompoundMaxLetters);
    for (const PronEntry &e : fold) {
        lex::CompoundSplit split;
        if (!lex::compound_split(view.get(), &trees, &rules, e.word.c_str(), &split)) continue;
        const int n = lex::compound_letters(view.get(), &trees, &rules, e.word.c_str(), split,
                                                 letters.data());
        std::vector<std::string> guess;
        std::vector<int> guess_letter;
        for (int k = 0; k < n; ++k)
            for (const std::string &p : split_names(letters[static_cast<size_t>(k)].trees)) {
                guess.push_back(p);
                guess_letter.push_back(k);
            }
        const auto ref = reference_by_letter(e.phones, guess, guess_letter, n);
        for (int k = 0; k < n; ++k) {
            const lex::CompoundLetter &l = letters[static_cast<size_t>(k)];
            if (!l.key[0]) continue;
            const bool dict_right = ref[static_cast<size_t>(k)] == l.dict;
            const bool trees_right = ref[static_cast<size_t>(k)] == l.trees;
            if (dict_right && !trees_right) ++wins[l.key].first;
            if (trees_right && !dict_right) ++wins[l.key].second;
        }
    }
    std::vector<std::string> out;
    for (const auto &[key, w] : wins) {
        if (w.first >= w.second + o.min_dictionary_wins) out.push_back(key);
    }
    std::sort(out.begin(), out.end(), byte_less);
    return out;
}

}  // namespace

compound_rules CompoundData::rules() const {
    link_ptrs_.clear();
    ending_ptrs_.clear();
    short_ptrs_.clear();
    for (const auto &s : links) link_ptrs_.push_back(s.c_str());
    link_ptrs_.push_back(nullptr);
    for (const auto &s : endings) ending_ptrs_.push_back(s.c_str());
    ending_ptrs_.push_back(nullptr);
    for (const auto &[a, b] : shortened) {
        short_ptrs_.push_back(a.c_str());
        short_ptrs_.push_back(b.c_str());
    }
    short_ptrs_.push_back(nullptr);
    dict_ptrs_.clear();
    for (const auto &s : dictionary_letters) dict_ptrs_.push_back(s.c_str());
    dict_ptrs_.push_back(nullptr);
    return {link_ptrs_.data(), ending_ptrs_.data(), short_ptrs_.data(), join_letters,
            dict_ptrs_.data()};
}

CompoundData learn_compound_data(const std::vector<PronEntry> &entries,
                                 const CompoundLearnOptions &options) {
    std::unordered_set<std::string> words;
    for (const PronEntry &e : entries)
        if (lts_word_is_learnable(e.word)) words.insert(e.word);
    CompoundData d;
    d.links = learn_links(words, options);
    d.endings = learn_endings(words, options);
    d.shortened = learn_shortened(entries);
    d.join_letters = options.join_letters;
    if (options.fold > 0) d.dictionary_letters = learn_dictionary_letters(entries, d, options);
    return d;
}

std::string compound_source(const CompoundData &data, const std::string &prefix) {
    auto table = [](const std::vector<std::string> &t) {
        std::string out;
        for (const std::string &s : t) out += "    " + c_string_literal(s) + ",\n";
        return out + "    nullptr,\n";
    };
    std::vector<std::string> pairs;
    for (const auto &[a, b] : data.shortened) {
        pairs.push_back(a);
        pairs.push_back(b);
    }
    std::string out =
        "// Generated by lumi-compound-learner (docs/pronunciation.md); do not edit.\n"
        "// Learnt from the Icelandic Pronunciation Dictionary for Language Technology\n"
        "// (Grammatek ehf., CC BY 4.0; see data/iceprondict/README.md), its\n"
        "// transcriptions mapped to the voice's phones.\n"
        "#include \"lang/data/" +
        prefix + "_data.h\"\n\nnamespace lumi {\n\n";
    out += "// Linking letters between two parts.\n";
    out += "extern const char *const " + prefix + "_links[] = {\n" + table(data.links) + "};\n\n";
    out += "// Endings after the last part.\n";
    out +=
        "extern const char *const " + prefix + "_endings[] = {\n" + table(data.endings) + "};\n\n";
    out += "// Long vowel, short vowel: shortened in the parts after the first.\n";
    out += "extern const char *const " + prefix + "_shortened[] = {\n" + table(pairs) + "};\n\n";
    out += "// Letters on each side of a join whose phones the trees give.\n";
    out += "extern const int32_t " + prefix +
           "_join_letters = " + std::to_string(data.join_letters) + ";\n\n";
    out += "// Letters near a join whose phones the parts' entries give after all:\n";
    out += "// before (a) or after (b) the join, distance from it, letter.\n";
    out += "extern const char *const " + prefix + "_dictionary_letters[] = {\n" +
           table(data.dictionary_letters) + "};\n";
    out += "\n}  // namespace lumi\n";
    return out;
}

}  // namespace lumi_pron
