#include "lts_train.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include "lang/lexicon.h"
#include "lexicon_compile.h"

using namespace lumi;

namespace lumi_pron {

namespace {

constexpr int kWidth = 4;  // letters on each side
constexpr int kContext = 2 * kWidth;

// The vowels carry the "unstressed" mark "0" in the output strings.
const char *const kVowels[] = {"a", "aa", "e",  "ee",  "i", "ih", "ii", "iih",
                               "o", "oe", "oo", "ooe", "u", "ue", "uu", "uue"};

bool is_vowel(const std::string &p) {
    for (const char *v : kVowels)
        if (p == v) return true;
    return false;
}

std::string output_name(const std::string &p) { return is_vowel(p) ? p + "0" : p; }

// ---- alignment ------------------------------------------------------------

struct Word {
    std::vector<int> letters;  // letter indexes
    std::vector<int> phones;   // phone ids
    std::string text;
};

// Output of one letter: 0 nothing, 1 + p one phone, 1 + P + p * P + q two.
struct OutputCodes {
    int phones;
    int count() const { return 1 + phones + phones * phones; }
    int single(int p) const { return 1 + p; }
    int pair(int p, int q) const { return 1 + phones + p * phones + q; }
};

class Aligner {
   public:
    Aligner(const std::vector<Word> &words, int letters, int phones)
        : words_(words),
          letters_(letters),
          codes_{phones},
          cost_(static_cast<size_t>(letters) * codes_.count()),
          prior_(cost_.size()) {
        init_prior();
        for (size_t i = 0; i < prior_.size(); ++i) cost_[i] = -std::log(prior_[i]);
    }

    // One Viterbi pass over all words; returns the alignments (an output
    // code per letter; empty when the word cannot be aligned).
    std::vector<std::vector<int>> align_all() const {
        std::vector<std::vector<int>> out;
        out.reserve(words_.size());
        for (const Word &w : words_) out.push_back(align(w));
        return out;
    }

    void reestimate(const std::vector<std::vector<int>> &alignments) {
        std::vector<double> counts(cost_.size(), 0.0);
        std::vector<double> totals(letters_, 0.0);
        for (size_t k = 0; k < words_.size(); ++k)
            for (size_t i = 0; i < alignments[k].size(); ++i) {
                counts[idx(words_[k].letters[i], alignments[k][i])] += 1.0;
                totals[words_[k].letters[i]] += 1.0;
            }
        const double lambda = 1.0;
        for (int l = 0; l < letters_; ++l)
            for (int o = 0; o < codes_.count(); ++o) {
                const size_t i = idx(l, o);
                cost_[i] = -std::log((counts[i] + lambda * prior_[i]) / (totals[l] + lambda));
            }
    }

   private:
    size_t idx(int letter, int code) const {
        return static_cast<size_t>(letter) * codes_.count() + code;
    }

    void init_prior() {
        // Letters and phones at the same relative place in a word are
        // likely to belong together.
        const int P = codes_.phones;
        std::vector<double> single(static_cast<size_t>(letters_) * P, 1e-3);
        for (const Word &w : words_) {
            const double n = static_cast<double>(w.letters.size());
            const double m = static_cast<double>(w.phones.size());
            for (size_t i = 0; i < w.letters.size(); ++i)
                for (size_t j = 0; j < w.phones.size(); ++j) {
                    const double d = (i + 0.5) / n - (j + 0.5) / m;
                    single[static_cast<size_t>(w.letters[i]) * P + w.phones[j]] +=
                        std::exp(-d * d * 40.0);
                }
        }
        for (int l = 0; l < letters_; ++l) {
            double sum = 0;
            for (int p = 0; p < P; ++p) sum += single[static_cast<size_t>(l) * P + p];
            for (int p = 0; p < P; ++p) single[static_cast<size_t>(l) * P + p] /= sum;
            prior_[idx(l, 0)] = 0.1;
            for (int p = 0; p < P; ++p) {
                const double sp = single[static_cast<size_t>(l) * P + p];
                prior_[idx(l, codes_.single(p))] = 0.85 * sp;
                for (int q = 0; q < P; ++q)
                    prior_[idx(l, codes_.pair(p, q))] =
                        0.05 * sp * single[static_cast<size_t>(l) * P + q];
            }
        }
    }

    std::vector<int> align(const Word &w) const {
        const size_t n = w.letters.size(), m = w.phones.size();
        if (m > 2 * n) return {};
        const double inf = std::numeric_limits<double>::infinity();
        std::vector<double> dp((n + 1) * (m + 1), inf);
        std::vector<int> back((n + 1) * (m + 1), -1);
        auto at = [m](size_t i, size_t j) { return i * (m + 1) + j; };
        dp[at(0, 0)] = 0;
        for (size_t i = 0; i < n; ++i) {
            const int l = w.letters[i];
            for (size_t j = 0; j <= m; ++j) {
                const double here = dp[at(i, j)];
                if (here == inf) continue;
                auto relax = [&](size_t jj, int code, int step) {
                    const double c = here + cost_[idx(l, code)];
                    if (c < dp[at(i + 1, jj)]) {
                        dp[at(i + 1, jj)] = c;
                        back[at(i + 1, jj)] = step;
                    }
                };
                relax(j, 0, 0);
                if (j + 1 <= m) relax(j + 1, codes_.single(w.phones[j]), 1);
                if (j + 2 <= m) relax(j + 2, codes_.pair(w.phones[j], w.phones[j + 1]), 2);
            }
        }
        if (dp[at(n, m)] == inf) return {};
        std::vector<int> out(n);
        size_t j = m;
        for (size_t i = n; i > 0; --i) {
            const int step = back[at(i, j)];
            j -= static_cast<size_t>(step);
            out[i - 1] = step == 0   ? 0
                         : step == 1 ? codes_.single(w.phones[j])
                                     : codes_.pair(w.phones[j], w.phones[j + 1]);
        }
        return out;
    }

    const std::vector<Word> &words_;
    int letters_;
    OutputCodes codes_;
    std::vector<double> cost_;
    std::vector<double> prior_;
};

// ---- trees ------------------------------------------------------------------

struct Case {
    std::array<uint8_t, kContext> context;  // value indexes
    int cls;
};

struct TreeNode {
    int position = -1;        // -1: leaf
    std::vector<int> values;  // the question: context[position] is one of these
    int yes = -1, no = -1;
    int cls = 0;     // majority class
    int errors = 0;  // training errors as a leaf
};

class TreeGrower {
   public:
    TreeGrower(std::vector<Case> &cases, int values, int classes, const LtsOptions &opt)
        : cases_(cases),
          values_(values),
          classes_(classes),
          opt_(opt),
          counts_(static_cast<size_t>(kContext) * values * classes) {}

    std::vector<TreeNode> grow() {
        nodes_.clear();
        build(0, cases_.size());
        prune(0);
        return nodes_;
    }

   private:
    int build(size_t lo, size_t hi) {
        const int id = static_cast<int>(nodes_.size());
        nodes_.emplace_back();
        std::vector<int> dist(classes_, 0);
        for (size_t i = lo; i < hi; ++i) ++dist[cases_[i].cls];
        int best_cls = 0;
        for (int c = 1; c < classes_; ++c)
            if (dist[c] > dist[best_cls]) best_cls = c;
        const int n = static_cast<int>(hi - lo);
        nodes_[id].cls = best_cls;
        nodes_[id].errors = n - dist[best_cls];
        if (nodes_[id].errors == 0 || n < opt_.min_split) return id;

        // Best question "context[p] == v" by information gain.
        std::fill(counts_.begin(), counts_.end(), 0);
        for (size_t i = lo; i < hi; ++i)
            for (int p = 0; p < kContext; ++p)
                ++counts_[(static_cast<size_t>(p) * values_ + cases_[i].context[p]) * classes_ +
                          cases_[i].cls];
        // Best question "context[p] is in S" by information gain: for each
        // position the set grows one value at a time while the gain rises.
        const double parent = entropy_sum(dist.data(), n);
        double best_gain = 1e-9;
        int best_p = -1;
        std::vector<int> best_set;
        std::vector<int> rest(classes_), yes(classes_), trial(classes_);
        std::vector<char> in_set(values_);
        for (int p = 0; p < kContext; ++p) {
            std::fill(yes.begin(), yes.end(), 0);
            std::fill(in_set.begin(), in_set.end(), 0);
            int ny = 0;
            double gain = 0;
            std::vector<int> set;
            for (;;) {
                int pick = -1;
                double pick_gain = gain + 1e-9;
                for (int v = 0; v < values_; ++v) {
                    if (in_set[v]) continue;
                    const int *cv = &counts_[(static_cast<size_t>(p) * values_ + v) * classes_];
                    int nv = 0;
                    for (int c = 0; c < classes_; ++c) nv += cv[c];
                    if (nv == 0 || ny + nv == n) continue;
                    for (int c = 0; c < classes_; ++c) {
                        trial[c] = yes[c] + cv[c];
                        rest[c] = dist[c] - trial[c];
                    }
                    const double g = parent - entropy_sum(trial.data(), ny + nv) -
                                     entropy_sum(rest.data(), n - ny - nv);
                    if (g > pick_gain) {
                        pick_gain = g;
                        pick = v;
                    }
                }
                if (pick < 0 || (!opt_.value_sets && !set.empty())) break;
                const int *cv = &counts_[(static_cast<size_t>(p) * values_ + pick) * classes_];
                for (int c = 0; c < classes_; ++c) {
                    yes[c] += cv[c];
                    ny += cv[c];
                }
                in_set[pick] = 1;
                set.push_back(pick);
                gain = pick_gain;
            }
            if (!set.empty() && gain > best_gain) {
                best_gain = gain;
                best_p = p;
                std::sort(set.begin(), set.end());
                best_set = set;
            }
        }
        if (best_p < 0) return id;
        std::vector<char> member(values_, 0);
        for (int v : best_set) member[v] = 1;
        const size_t mid = static_cast<size_t>(
            std::stable_partition(cases_.begin() + static_cast<std::ptrdiff_t>(lo),
                                  cases_.begin() + static_cast<std::ptrdiff_t>(hi),
                                  [&](const Case &c) { return member[c.context[best_p]] != 0; }) -
            cases_.begin());
        nodes_[id].position = best_p;
        nodes_[id].values = best_set;
        const int yes_id = build(lo, mid);
        const int no_id = build(mid, hi);
        nodes_[id].yes = yes_id;
        nodes_[id].no = no_id;
        return id;
    }

    // Sum of n * entropy, in bits.
    double entropy_sum(const int *dist, int n) const {
        double s = 0;
        for (int c = 0; c < classes_; ++c)
            if (dist[c] > 0) s -= dist[c] * std::log2(static_cast<double>(dist[c]) / n);
        return s;
    }

    // Returns the subtree's training errors; collapses splits that do not
    // remove enough of them.
    int prune(int id) {
        TreeNode &node = nodes_[id];
        if (node.position < 0) return node.errors;
        const int below = prune(node.yes) + prune(nodes_[id].no);
        if (nodes_[id].errors - below < opt_.prune_min_gain) {
            nodes_[id].position = -1;
            return nodes_[id].errors;
        }
        return below;
    }

    std::vector<Case> &cases_;
    int values_, classes_;
    const LtsOptions &opt_;
    std::vector<int> counts_;
    std::vector<TreeNode> nodes_;
};

void put16(uint8_t out[2], size_t v) {
    if (v > 0xFFFF) throw std::runtime_error("tree too large for 16-bit node numbers");
    out[0] = static_cast<uint8_t>(v & 0xFF);
    out[1] = static_cast<uint8_t>(v >> 8);
}

// Lays out the reachable nodes of a tree in depth-first order, numbered from
// the tree's first node. A question on a set of k letters becomes a chain of
// k nodes whose "equal" branches all lead to the same subtree.
void layout(const std::vector<TreeNode> &tree, const std::vector<uint8_t> &value_bytes,
            std::vector<lts_node> &out) {
    std::vector<int> order, slot(tree.size(), -1);
    std::vector<int> stack{0};
    size_t next = 0;
    while (!stack.empty()) {
        const int id = stack.back();
        stack.pop_back();
        slot[id] = static_cast<int>(next);
        order.push_back(id);
        if (tree[id].position >= 0) {
            next += tree[id].values.size();
            stack.push_back(tree[id].no);
            stack.push_back(tree[id].yes);
        } else {
            next += 1;
        }
    }
    for (int id : order) {
        const TreeNode &t = tree[id];
        if (t.position < 0) {
            lts_node n{};
            n.position = LTS_LEAF;
            if (t.cls > 255) throw std::runtime_error("too many output strings");
            n.letter = static_cast<uint8_t>(t.cls);
            out.push_back(n);
            continue;
        }
        for (size_t i = 0; i < t.values.size(); ++i) {
            lts_node n{};
            n.position = static_cast<uint8_t>(t.position);
            n.letter = value_bytes[t.values[i]];
            put16(n.yes, static_cast<size_t>(slot[t.yes]));
            put16(n.no, i + 1 < t.values.size() ? static_cast<size_t>(slot[id]) + i + 1
                                                : static_cast<size_t>(slot[t.no]));
            out.push_back(n);
        }
    }
}

}  // namespace

const std::string &lts_letter_list() {
    static const std::string letters = utf8_to_latin9("aáæbcdðeéfghiíjklmnoóöpqrstuúvwxyýzþ");
    return letters;
}

bool lts_word_is_learnable(const std::string &word) {
    if (word.empty()) return false;
    for (char c : word)
        if (lts_letter_list().find(c) == std::string::npos) return false;
    return true;
}

lts_rules LtsModel::rules() const {
    letter_ptrs_.clear();
    output_ptrs_.clear();
    for (const std::string &s : letters) letter_ptrs_.push_back(s.c_str());
    letter_ptrs_.push_back(nullptr);
    for (const std::string &s : outputs) output_ptrs_.push_back(s.c_str());
    output_ptrs_.push_back(nullptr);
    lts_rules r{};
    r.name = "is_lex_lts";
    r.letter_roots = roots.data();
    r.nodes = nodes.data();
    r.outputs = output_ptrs_.data();
    r.context_width = kWidth;
    r.extra_length = 1;
    r.letters = letter_ptrs_.data();
    r.relative_numbering = 1;
    return r;
}

LtsModel train_lts(const std::vector<PronEntry> &entries, const LtsOptions &options) {
    const std::string &letter_list = lts_letter_list();
    const int L = static_cast<int>(letter_list.size());

    // Phone ids in name order.
    std::set<std::string> phone_set;
    for (const PronEntry &e : entries) phone_set.insert(e.phones.begin(), e.phones.end());
    const std::vector<std::string> phone_names(phone_set.begin(), phone_set.end());
    auto phone_id = [&](const std::string &p) {
        return static_cast<int>(std::lower_bound(phone_names.begin(), phone_names.end(), p) -
                                phone_names.begin());
    };

    std::vector<Word> words;
    for (const PronEntry &e : entries) {
        if (!lts_word_is_learnable(e.word)) continue;
        Word w;
        w.text = e.word;
        for (char c : e.word) w.letters.push_back(static_cast<int>(letter_list.find(c)));
        for (const std::string &p : e.phones) w.phones.push_back(phone_id(p));
        words.push_back(std::move(w));
    }

    const int P = static_cast<int>(phone_names.size());
    Aligner aligner(words, L, P);
    std::vector<std::vector<int>> alignments = aligner.align_all();
    for (int it = 0; it < options.align_iterations; ++it) {
        aligner.reestimate(alignments);
        auto next = aligner.align_all();
        const bool same = next == alignments;
        alignments = std::move(next);
        if (same) break;
    }

    // Output strings: "epsilon" first, then the others in byte order.
    const OutputCodes codes{P};
    auto code_string = [&](int code) -> std::string {
        if (code == 0) return "epsilon";
        if (code <= P) return output_name(phone_names[code - 1]);
        const int k = code - 1 - P;
        return output_name(phone_names[k / P]) + "-" + output_name(phone_names[k % P]);
    };
    std::set<std::string> used;
    for (const auto &a : alignments)
        for (int code : a)
            if (code != 0) used.insert(code_string(code));
    LtsModel model;
    model.outputs.push_back("epsilon");
    model.outputs.insert(model.outputs.end(), used.begin(), used.end());
    std::map<std::string, int> output_index;
    for (size_t i = 0; i < model.outputs.size(); ++i)
        output_index[model.outputs[i]] = static_cast<int>(i);
    const int classes = static_cast<int>(model.outputs.size());

    // Context values: "#", "0" and the letters.
    std::vector<uint8_t> value_bytes{'#', '0'};
    for (char c : letter_list) value_bytes.push_back(static_cast<uint8_t>(c));
    std::array<int, 256> value_of{};
    for (size_t i = 0; i < value_bytes.size(); ++i) value_of[value_bytes[i]] = static_cast<int>(i);

    std::vector<std::vector<Case>> cases(L);
    for (size_t k = 0; k < words.size(); ++k) {
        if (alignments[k].empty()) continue;
        const std::string padded =
            std::string(kWidth - 1, '0') + "#" + words[k].text + "#" + std::string(kWidth - 1, '0');
        for (size_t i = 0; i < words[k].letters.size(); ++i) {
            Case c;
            const size_t p = kWidth + i;
            for (int q = 0; q < kWidth; ++q) {
                c.context[q] =
                    static_cast<uint8_t>(value_of[static_cast<uint8_t>(padded[p - kWidth + q])]);
                c.context[kWidth + q] =
                    static_cast<uint8_t>(value_of[static_cast<uint8_t>(padded[p + 1 + q])]);
            }
            c.cls = output_index[code_string(alignments[k][i])];
            cases[words[k].letters[i]].push_back(c);
        }
    }
    (void)codes;

    model.letters = {"nothing", "#", "0"};
    for (char c : letter_list) model.letters.emplace_back(1, c);
    for (int l = 0; l < L; ++l) {
        model.roots.push_back(static_cast<uint32_t>(model.nodes.size()));
        std::vector<TreeNode> tree;
        if (cases[l].empty()) {
            tree.emplace_back();  // a letter never seen says nothing
        } else {
            TreeGrower grower(cases[l], static_cast<int>(value_bytes.size()), classes, options);
            tree = grower.grow();
        }
        layout(tree, value_bytes, model.nodes);
    }
    return model;
}

std::vector<std::string> lts_phones(const lts_rules &rules, const std::string &word) {
    std::vector<std::string> outputs;
    lex::lts_predict_reverse(
        &rules, word.c_str(), "",
        [](const char *o, void *ctx) {
            static_cast<std::vector<std::string> *>(ctx)->push_back(o);
        },
        &outputs);
    std::vector<std::string> phones;
    for (size_t i = outputs.size(); i-- > 0;) {
        char a[16], b[16];
        const int n = lex::lts_output_phones(outputs[i].c_str(), a, b);
        if (n >= 1) phones.push_back(a);
        if (n == 2) phones.push_back(b);
    }
    return phones;
}

static int edit_distance(const std::vector<std::string> &a, const std::vector<std::string> &b) {
    std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = static_cast<int>(i);
        for (size_t j = 1; j <= b.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1])});
        prev.swap(cur);
    }
    return prev[b.size()];
}

LtsScore score_lts(const lts_rules &rules, const std::vector<PronEntry> &entries) {
    LtsScore s;
    for (const PronEntry &e : entries) {
        const std::vector<std::string> got = lts_phones(rules, e.word);
        ++s.words;
        s.ref_phones += static_cast<int64_t>(e.phones.size());
        const int d = edit_distance(got, e.phones);
        s.phone_errors += d;
        if (d == 0) ++s.words_right;
    }
    return s;
}

std::string lts_source(const LtsModel &model, const std::string &prefix) {
    auto table = [](const std::vector<std::string> &t) {
        std::string out;
        for (size_t i = 0; i < t.size(); ++i)
            out += "    " + c_string_literal(t[i]) + ",  // " + std::to_string(i) + "\n";
        return out + "    nullptr,\n";
    };
    std::string out =
        "// Generated by lumi-lts-trainer (docs/pronunciation.md); do not edit.\n"
        "// Trained on the Icelandic Pronunciation Dictionary for Language Technology\n"
        "// (Grammatek ehf., CC BY 4.0; see data/iceprondict/README.md), its\n"
        "// transcriptions mapped to the voice's phones.\n"
        "#include \"lang/data/" +
        prefix + "_data.h\"\n\nnamespace lumi {\n\n";
    out +=
        "extern const char *const " + prefix + "_letters[] = {\n" + table(model.letters) + "};\n\n";
    out +=
        "extern const char *const " + prefix + "_outputs[] = {\n" + table(model.outputs) + "};\n\n";
    out += "extern const uint32_t " + prefix + "_roots[" + std::to_string(model.roots.size()) +
           "] = {\n";
    for (size_t i = 0; i < model.roots.size(); ++i)
        out += "    " + std::to_string(model.roots[i]) + ",  // " +
               latin9_to_utf8(model.letters[i + 3]) + "\n";
    out += "};\n\n";
    out += "extern const int32_t " + prefix +
           "_node_count = " + std::to_string(model.nodes.size()) + ";\n\n";
    out += "extern const lts_node " + prefix + "_nodes[" + std::to_string(model.nodes.size()) +
           "] = {\n";
    for (size_t i = 0; i < model.nodes.size(); i += 4) {
        out += "   ";
        for (size_t k = i; k < i + 4 && k < model.nodes.size(); ++k) {
            const lts_node &n = model.nodes[k];
            out += " {" + std::to_string(n.position) + ", " + std::to_string(n.letter) + ", {" +
                   std::to_string(n.yes[0]) + ", " + std::to_string(n.yes[1]) + "}, {" +
                   std::to_string(n.no[0]) + ", " + std::to_string(n.no[1]) + "}},";
        }
        out += "\n";
    }
    out += "};\n";
    out += "\n}  // namespace lumi\n";
    return out;
}

}  // namespace lumi_pron
