#include "compound_learn.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>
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
        if (c >= o.min_link_words || (c >= o.min_vowel_link_words && has_vowel(s.substr(0, 1))))
            out.push_back(s);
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

// Words p shorter than the shortest part, with a vowel, such that at least
// min_prefix_words words are p + y with y a word (at least 3 letters, with
// a vowel).
std::vector<std::string> learn_prefixes(const std::unordered_set<std::string> &words,
                                        const CompoundLearnOptions &o) {
    std::map<std::string, int> count;
    const size_t m = lex::kCompoundMinPart;
    for (const std::string &w : words)
        for (size_t len = 1; len < m && len + m <= w.size(); ++len) {
            const std::string p = w.substr(0, len), rest = w.substr(len);
            if (has_vowel(p) && words.count(p) && words.count(rest) && has_vowel(rest)) ++count[p];
        }
    std::vector<std::string> out;
    for (const auto &[s, c] : count)
        if (c >= o.min_prefix_words) out.push_back(s);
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

}  // namespace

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

std::vector<std::string> run_reference(const lex::CompoundSplit &split, const std::string &word,
                                       std::vector<std::string> ref) {
    for (size_t k = 0; k < ref.size(); ++k) {
        const size_t r = static_cast<size_t>(
            lex::compound_run_start(split, word.c_str(), static_cast<int>(k)));
        if (r == k || ref[k].empty()) continue;
        ref[r] += (ref[r].empty() ? "" : " ") + ref[k];
        ref[k].clear();
    }
    return ref;
}

namespace {

// One letter of a split dictionary word: its features and which sources
// give its reference phones (bit per CompoundSource).
struct ChoiceExample {
    std::array<std::string, lex::kCompoundFeatures> feature;
    unsigned right = 0;
};

struct ChoiceCounts {
    int n = 0;
    std::array<int, lex::kCompoundSources> right{};
    void add(unsigned mask) {
        ++n;
        for (int c = 0; c < lex::kCompoundSources; ++c)
            if (mask & (1u << c)) ++right[static_cast<size_t>(c)];
    }
    void remove(const ChoiceCounts &o) {
        n -= o.n;
        for (size_t c = 0; c < right.size(); ++c) right[c] -= o.right[c];
    }
    // The best source (the lowest number on a tie) and the letters it gets wrong.
    int best() const {
        int b = 0;
        for (int c = 1; c < lex::kCompoundSources; ++c)
            if (right[static_cast<size_t>(c)] > right[static_cast<size_t>(b)]) b = c;
        return b;
    }
    int errors() const { return n - right[static_cast<size_t>(best())]; }
};

// Entropy (bits, times the count) of the patterns of right sources.
double pattern_entropy(const std::map<unsigned, int> &patterns, int n) {
    double h = 0;
    for (const auto &[mask, c] : patterns)
        if (c > 0) h -= c * std::log2(static_cast<double>(c) / n);
    return h;
}

// A grown tree before it is laid out.
struct ChoiceTree {
    int feature = -1;
    int choice = 0;
    std::string value;
    std::unique_ptr<ChoiceTree> yes, no;
};

// Grows by the largest drop in the entropy of the right-source patterns,
// then collapses every question whose subtree gets fewer than min_gain
// letters more right than a leaf would. Returns the subtree's wrong letters.
int grow_choice(std::vector<const ChoiceExample *> &at, int min_gain, ChoiceTree &node) {
    ChoiceCounts all;
    std::map<unsigned, int> patterns;
    for (const ChoiceExample *e : at) {
        all.add(e->right);
        ++patterns[e->right];
    }
    node.choice = all.best();
    const int leaf_errors = all.errors();
    if (patterns.size() < 2 || leaf_errors == 0) return leaf_errors;
    const double h = pattern_entropy(patterns, all.n);
    double best_gain = 1e-9;
    int best_feature = -1;
    std::string best_value;
    for (int f = 0; f < lex::kCompoundFeatures; ++f) {
        std::map<std::string, std::map<unsigned, int>> by_value;
        for (const ChoiceExample *e : at) ++by_value[e->feature[static_cast<size_t>(f)]][e->right];
        if (by_value.size() < 2) continue;
        for (const auto &[v, yes] : by_value) {
            std::map<unsigned, int> no = patterns;
            int ny = 0;
            for (const auto &[mask, c] : yes) {
                no[mask] -= c;
                ny += c;
            }
            const double gain = h - pattern_entropy(yes, ny) - pattern_entropy(no, all.n - ny);
            if (gain > best_gain) {
                best_gain = gain;
                best_feature = f;
                best_value = v;
            }
        }
    }
    if (best_feature < 0) return leaf_errors;
    std::vector<const ChoiceExample *> yes, no;
    for (const ChoiceExample *e : at)
        (e->feature[static_cast<size_t>(best_feature)] == best_value ? yes : no).push_back(e);
    at.clear();
    at.shrink_to_fit();
    node.yes = std::make_unique<ChoiceTree>();
    node.no = std::make_unique<ChoiceTree>();
    const int sub = grow_choice(yes, min_gain, *node.yes) + grow_choice(no, min_gain, *node.no);
    if (leaf_errors - sub < min_gain) {
        node.yes.reset();
        node.no.reset();
        return leaf_errors;
    }
    node.feature = best_feature;
    node.value = best_value;
    return sub;
}

void lay_out(const ChoiceTree &t, std::vector<ChoiceNode> &nodes) {
    const size_t index = nodes.size();
    nodes.push_back({t.feature, t.choice, 0, 0, t.feature < 0 ? "" : t.value});
    if (t.feature < 0) return;
    nodes[index].yes = static_cast<int>(nodes.size());
    lay_out(*t.yes, nodes);
    nodes[index].no = static_cast<int>(nodes.size());
    lay_out(*t.no, nodes);
}

std::vector<ChoiceNode> learn_choice(const std::vector<PronEntry> &entries, const CompoundData &data,
                                     const CompoundLearnOptions &o) {
    const CompiledLexicon compiled = compile_lexicon(entries);
    const compound_rules rules = data.rules();  // no choice tree yet: entries' phones
    const size_t fold = static_cast<size_t>(o.fold);
    const int folds = std::min(o.folds, o.fold);
    // One fold: the trees trained without a slice, its split words' letters.
    auto fold_examples = [&](int f, std::vector<ChoiceExample> &examples) {
        std::vector<lex::CompoundLetter> letters(lex::kCompoundMaxLetters);
        // Slices from the middle outwards: fold/2, fold/2 + 1, fold/2 - 1, ...
        const int off = (f + 1) / 2 * (f % 2 ? 1 : -1);
        const size_t slice = static_cast<size_t>((o.fold / 2 + off + o.fold) % o.fold);
        std::vector<PronEntry> rest, held;
        for (size_t i = 0; i < entries.size(); ++i)
            (i % fold == slice ? held : rest).push_back(entries[i]);
        const LtsModel model = train_lts(rest);
        const lts_rules trees = model.rules();
        const LexiconView view(compiled, &trees);
        for (const PronEntry &e : held) {
            lex::CompoundSplit split;
            if (!lex::compound_split(view.get(), &trees, &rules, e.word.c_str(), &split))
                continue;
            const int n = lex::compound_letters(view.get(), &trees, &rules, e.word.c_str(),
                                                     split, letters.data());
            std::vector<std::string> guess;
            std::vector<int> guess_letter;
            for (int k = 0; k < n; ++k)
                for (const std::string &p :
                     split_names(letters[static_cast<size_t>(k)].source[lex::kFromTrees])) {
                    guess.push_back(p);
                    guess_letter.push_back(k);
                }
            const auto ref = run_reference(split, e.word,
                                           reference_by_letter(e.phones, guess, guess_letter, n));
            for (int k = 0; k < n; ++k) {
                const lex::CompoundLetter &l = letters[static_cast<size_t>(k)];
                ChoiceExample x;
                for (int c = 0; c < lex::kCompoundSources; ++c)
                    if (ref[static_cast<size_t>(k)] == l.source[c]) x.right |= 1u << c;
                // Letters where every source is right, or none, teach nothing.
                if (x.right == 0 || x.right == (1u << lex::kCompoundSources) - 1) continue;
                for (int q = 0; q < lex::kCompoundFeatures; ++q)
                    x.feature[static_cast<size_t>(q)] = l.feature[q];
                examples.push_back(std::move(x));
            }
        }
    };
    // The folds run side by side; their examples are joined in fold order,
    // so the tree does not depend on the number of threads.
    std::vector<std::vector<ChoiceExample>> by_fold(static_cast<size_t>(std::max(folds, 0)));
    const int threads = std::max(1, std::min(o.threads, folds));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int f = t; f < folds; f += threads) fold_examples(f, by_fold[static_cast<size_t>(f)]);
        });
    for (std::thread &t : pool) t.join();
    std::vector<ChoiceExample> examples;
    for (auto &v : by_fold)
        for (ChoiceExample &x : v) examples.push_back(std::move(x));
    std::vector<ChoiceNode> nodes;
    if (examples.empty()) return nodes;
    std::vector<const ChoiceExample *> at;
    for (const ChoiceExample &e : examples) at.push_back(&e);
    ChoiceTree tree;
    grow_choice(at, o.min_choice_gain, tree);
    lay_out(tree, nodes);
    if (std::getenv("LUMI_CHOICE_DEBUG"))
        std::fprintf(stderr, "choice: %zu examples, %zu nodes\n", examples.size(), nodes.size());
    return nodes;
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
    prefix_ptrs_.clear();
    for (const auto &s : prefixes) prefix_ptrs_.push_back(s.c_str());
    prefix_ptrs_.push_back(nullptr);
    for (const auto &[a, b] : shortened) {
        short_ptrs_.push_back(a.c_str());
        short_ptrs_.push_back(b.c_str());
    }
    short_ptrs_.push_back(nullptr);
    choice_nodes_.clear();
    for (const ChoiceNode &c : choice)
        choice_nodes_.push_back({static_cast<int8_t>(c.feature), static_cast<int8_t>(c.choice),
                                 static_cast<uint16_t>(c.yes), static_cast<uint16_t>(c.no),
                                 c.value.c_str()});
    return {link_ptrs_.data(), ending_ptrs_.data(), prefix_ptrs_.data(), short_ptrs_.data(),
            choice_nodes_.empty() ? nullptr : choice_nodes_.data()};
}

CompoundData learn_compound_data(const std::vector<PronEntry> &entries,
                                 const CompoundLearnOptions &options) {
    std::unordered_set<std::string> words;
    for (const PronEntry &e : entries)
        if (lts_word_is_learnable(e.word)) words.insert(e.word);
    CompoundData d;
    d.links = learn_links(words, options);
    d.endings = learn_endings(words, options);
    d.prefixes = learn_prefixes(words, options);
    d.shortened = learn_shortened(entries);
    if (options.fold > 0 && options.folds > 0) d.choice = learn_choice(entries, d, options);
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
    out += "// Short words that may be a first part.\n";
    out += "extern const char *const " + prefix + "_prefixes[] = {\n" + table(data.prefixes) +
           "};\n\n";
    out += "// Long vowel, short vowel: shortened in the parts after the first.\n";
    out += "extern const char *const " + prefix + "_shortened[] = {\n" + table(pairs) + "};\n\n";
    out += "// Where each letter's phones come from: feature (-1: a leaf), choice,\n";
    out += "// node if the feature equals the value, node otherwise, value.\n";
    out += "extern const compound_choice_node " + prefix + "_choice[] = {\n";
    for (const ChoiceNode &c : data.choice)
        out += "    {" + std::to_string(c.feature) + ", " + std::to_string(c.choice) + ", " +
               std::to_string(c.yes) + ", " + std::to_string(c.no) + ", " +
               (c.feature < 0 ? std::string("nullptr") : c_string_literal(c.value)) + "},\n";
    if (data.choice.empty()) out += "    {-1, 2, 0, 0, nullptr},\n";
    out += "};\n";
    out += "\n}  // namespace lumi\n";
    return out;
}

}  // namespace lumi_pron
