// Growing, storing and writing the compact duration tree.
#include "zdur_train.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <queue>
#include <unordered_map>

#include "unitsel/cart.h"

using namespace lumi;

namespace zdur_train {

namespace {

const std::vector<std::string> kFeatures = {
    "n.name",
    "name",
    "p.name",
    "R:SylStructure.parent.ssyl_to",
    "pp.ph_ctype",
    "pp.ph_cplace",
    "R:SylStructure.parent.syl_codasize",
    "R:SylStructure.parent.R:Syllable.pp.syl_break",
    "R:SylStructure.parent.ssyl_in",
    "nn.ph_vheight",
    "n.ph_ctype",
    "pp.ph_vlng",
    "p.ph_ctype",
    "p.ph_cplace",
    "R:SylStructure.parent.syl_vowel",
    "pos_in_syl",
    "R:SylStructure.parent.pos_in_word",
    "R:SylStructure.parent.syl_break",
    "ph_cplace",
    "ph_ctype",
    "nn.ph_vfront",
    "p.ph_vrnd",
    "R:SylStructure.parent.next_accent",
    "ph_vfront",
    "R:SylStructure.parent.R:Syllable.p.syl_break",
    "n.ph_cvox",
    "p.ph_vlng",
    "R:SylStructure.parent.parent.gpos",
    "ph_cvox",
    "R:SylStructure.parent.R:Syllable.n.endtone",
    "R:SylStructure.parent.R:Syllable.p.stress",
    "p.seg_onsetcoda",
    "R:SylStructure.parent.stress",
};

const std::vector<std::string> kGpos = {"aux", "cc",  "content", "det", "in",
                                         "md",  "pps", "pps$",    "wp"};

// A node of the tree while it grows.
struct Node {
    std::vector<int> rows;  // sample indexes
    int depth = 0;
    double sum = 0;
    // best split
    int feature = -1;
    int value = -1;
    double gain = 0;
    std::unique_ptr<Node> yes, no;
};

struct Data {
    size_t rows = 0;
    std::vector<uint16_t> codes;                   // [feature * rows + sample] value id
    std::vector<std::vector<std::string>> values;  // [feature][id] value
    std::vector<double> z;
};

void find_split(const Data &d, const Options &o, Node *n) {
    n->feature = -1;
    n->gain = 0;
    const double count = static_cast<double>(n->rows.size());
    if (n->depth >= o.max_depth || n->rows.size() < 2 * static_cast<size_t>(o.min_leaf)) return;
    const double base = n->sum * n->sum / count;
    std::vector<double> sums;
    std::vector<int> counts;
    for (size_t f = 0; f < d.values.size(); ++f) {
        sums.assign(d.values[f].size(), 0.0);
        counts.assign(d.values[f].size(), 0);
        const uint16_t *codes = &d.codes[f * d.rows];
        for (int r : n->rows) {
            sums[codes[r]] += d.z[r];
            ++counts[codes[r]];
        }
        for (size_t v = 0; v < sums.size(); ++v) {
            const int ny = counts[v];
            const int nn = static_cast<int>(count) - ny;
            if (ny < o.min_leaf || nn < o.min_leaf) continue;
            const double sy = sums[v];
            const double sn = n->sum - sy;
            const double gain = sy * sy / ny + sn * sn / nn - base;
            if (gain > n->gain + 1e-12) {
                n->gain = gain;
                n->feature = static_cast<int>(f);
                n->value = static_cast<int>(v);
            }
        }
    }
    if (n->gain < o.min_gain) n->feature = -1;
}

std::unique_ptr<Node> make_node(const Data &d, const Options &o, std::vector<int> rows, int depth) {
    auto n = std::make_unique<Node>();
    n->rows = std::move(rows);
    n->depth = depth;
    for (int r : n->rows) n->sum += d.z[r];
    find_split(d, o, n.get());
    return n;
}

int16_t leaf_value(const Node &n) {
    double mean = n.rows.empty() ? 0.0 : n.sum / static_cast<double>(n.rows.size());
    double v = std::round(mean * 1000.0);
    return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

struct Writer {
    Tree *tree;
    const Data *data;
    std::map<std::string, int> slots;
    std::string error;

    int slot(const std::string &s) {
        auto it = slots.find(s);
        if (it != slots.end()) return it->second;
        if (s.size() >= kZdurSlotBytes) {
            error = "string too long for a 64-byte slot: " + s;
            return 0;
        }
        int index = static_cast<int>(tree->strings.size());
        if (index >= 255) {
            error = "more than 255 strings";
            return 0;
        }
        tree->strings.push_back(s);
        slots[s] = index;
        return index;
    }

    void put16(size_t at, int v) {
        tree->nodes[at] = static_cast<uint8_t>(v & 0xff);
        tree->nodes[at + 1] = static_cast<uint8_t>((v >> 8) & 0xff);
    }

    void write(const Node &n, int depth) {
        tree->depth = std::max(tree->depth, depth);
        size_t at = tree->nodes.size();
        tree->nodes.resize(at + kZdurNodeBytes);
        if (!n.yes) {
            tree->nodes[at] = kZdurEnd;
            tree->nodes[at + 1] = kZdurEnd;
            put16(at + 2, static_cast<uint16_t>(leaf_value(n)));
            ++tree->leaves;
            return;
        }
        tree->nodes[at] = static_cast<uint8_t>(slot("=" + question_features()[n.feature]));
        tree->nodes[at + 1] = static_cast<uint8_t>(slot(data->values[n.feature][n.value]));
        write(*n.yes, depth + 1);
        put16(at + 2, static_cast<int>(tree->nodes.size() / kZdurNodeBytes));
        write(*n.no, depth + 1);
    }
};

void put_stat(std::vector<uint8_t> *out, int slot, int16_t mean, int16_t spread) {
    out->push_back(static_cast<uint8_t>(slot));
    out->push_back(0);
    out->push_back(static_cast<uint8_t>(mean & 0xff));
    out->push_back(static_cast<uint8_t>((mean >> 8) & 0xff));
    out->push_back(static_cast<uint8_t>(spread & 0xff));
    out->push_back(static_cast<uint8_t>((spread >> 8) & 0xff));
}

int16_t to_i16(double v) {
    return static_cast<int16_t>(std::clamp(std::round(v), -32768.0, 32767.0));
}

// Offset of the phone's statistics record; the first record when it has none.
size_t stat_record(const Tree &tree, const std::string &phone) {
    for (size_t r = 0; tree.stats[r] != kZdurEnd; r += kZdurStatBytes) {
        if (tree.strings[tree.stats[r]] == phone) return r;
    }
    return 0;
}

}  // namespace

const std::vector<std::string> &question_features() { return kFeatures; }
const std::vector<std::string> &gpos_labels() { return kGpos; }

std::vector<PhoneStats> phone_stats(const std::vector<Sample> &samples,
                                    const std::vector<std::string> &phones) {
    std::unordered_map<std::string, std::pair<double, double>> sums;  // sum, sum of squares
    std::unordered_map<std::string, int64_t> counts;
    double all_sum = 0, all_sq = 0;
    for (const Sample &s : samples) {
        sums[s.phone].first += s.duration_ms;
        sums[s.phone].second += s.duration_ms * s.duration_ms;
        ++counts[s.phone];
        all_sum += s.duration_ms;
        all_sq += s.duration_ms * s.duration_ms;
    }
    auto figures = [](double sum, double sq, double n, PhoneStats *st) {
        double mean = sum / n;
        double var = std::max(0.0, sq / n - mean * mean);
        st->mean = to_i16(mean);
        st->spread = std::max<int16_t>(1, to_i16(std::sqrt(var)));
    };
    std::vector<PhoneStats> out;
    for (const std::string &p : phones) {
        PhoneStats st;
        st.phone = p;
        st.count = counts.count(p) ? counts[p] : 0;
        if (st.count >= 3) {
            figures(sums[p].first, sums[p].second, static_cast<double>(st.count), &st);
        } else if (!samples.empty()) {
            figures(all_sum, all_sq, static_cast<double>(samples.size()), &st);
        }
        out.push_back(st);
    }
    return out;
}

bool grow_tree(const std::vector<Sample> &samples, const std::vector<PhoneStats> &stats,
               const Options &options, Tree *tree, std::string *error) {
    *tree = Tree{};
    std::unordered_map<std::string, const PhoneStats *> by_phone;
    for (const PhoneStats &st : stats) by_phone[st.phone] = &st;

    // Value ids per feature, and z-scores.
    Data d;
    d.rows = samples.size();
    d.codes.resize(kFeatures.size() * d.rows);
    d.values.resize(kFeatures.size());
    std::vector<std::unordered_map<std::string, int>> ids(kFeatures.size());
    for (const Sample &s : samples) {
        auto it = by_phone.find(s.phone);
        if (it == by_phone.end()) {
            *error = "no statistics for phone " + s.phone;
            return false;
        }
        if (s.features.size() != kFeatures.size()) {
            *error = "a sample of phone " + s.phone + " has the wrong number of features";
            return false;
        }
        const size_t row = d.z.size();
        for (size_t f = 0; f < kFeatures.size(); ++f) {
            auto [pos, added] = ids[f].emplace(s.features[f], static_cast<int>(d.values[f].size()));
            if (added) d.values[f].push_back(s.features[f]);
            if (d.values[f].size() > 65535) {
                *error = "too many values of " + kFeatures[f];
                return false;
            }
            d.codes[f * d.rows + row] = static_cast<uint16_t>(pos->second);
        }
        d.z.push_back((s.duration_ms - it->second->mean) / it->second->spread);
    }

    // Best-first growth within the node budget: each split adds two nodes.
    std::vector<int> all(samples.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    std::unique_ptr<Node> root = make_node(d, options, std::move(all), 0);
    auto worse = [](const Node *a, const Node *b) { return a->gain < b->gain; };
    std::priority_queue<Node *, std::vector<Node *>, decltype(worse)> open(worse);
    if (root->feature >= 0) open.push(root.get());
    int nodes = 1;
    while (!open.empty() && nodes + 2 <= options.max_nodes) {
        Node *n = open.top();
        open.pop();
        std::vector<int> yes, no;
        for (int r : n->rows) {
            (d.codes[n->feature * d.rows + r] == n->value ? yes : no).push_back(r);
        }
        n->yes = make_node(d, options, std::move(yes), n->depth + 1);
        n->no = make_node(d, options, std::move(no), n->depth + 1);
        n->rows.clear();
        n->rows.shrink_to_fit();
        nodes += 2;
        if (n->yes->feature >= 0) open.push(n->yes.get());
        if (n->no->feature >= 0) open.push(n->no.get());
    }

    Writer w{tree, &d, {}, ""};
    w.write(*root, 0);
    for (const PhoneStats &st : stats) put_stat(&tree->stats, w.slot(st.phone), st.mean, st.spread);
    tree->stats.insert(tree->stats.end(), kZdurStatBytes, 0);
    tree->stats[tree->stats.size() - kZdurStatBytes] = kZdurEnd;
    if (!w.error.empty()) {
        *error = w.error;
        return false;
    }
    return true;
}

int16_t walk(const Tree &tree, const Sample &sample) {
    size_t at = 0;
    while (tree.nodes[at] != kZdurEnd) {
        const std::string &question = tree.strings[tree.nodes[at]];
        const std::string feature = question.substr(1);
        size_t f = std::find(kFeatures.begin(), kFeatures.end(), feature) - kFeatures.begin();
        bool yes =
            f < sample.features.size() && sample.features[f] == tree.strings[tree.nodes[at + 1]];
        at = yes ? at + kZdurNodeBytes
                 : static_cast<size_t>(tree.nodes[at + 2] | (tree.nodes[at + 3] << 8)) *
                       kZdurNodeBytes;
    }
    return static_cast<int16_t>(tree.nodes[at + 2] | (tree.nodes[at + 3] << 8));
}

int32_t predict_ms(const Tree &tree, const Sample &sample) {
    size_t r = stat_record(tree, sample.phone);
    int16_t mean = static_cast<int16_t>(tree.stats[r + 2] | (tree.stats[r + 3] << 8));
    int16_t spread = static_cast<int16_t>(tree.stats[r + 4] | (tree.stats[r + 5] << 8));
    return mean + zdur_scaled_offset(spread, walk(tree, sample));
}

std::string write_source(const Tree &tree, const std::string &provenance) {
    std::string out;
    out += "// The voice's built-in compact duration tree:\n// " +
           std::to_string(tree.strings.size()) + " strings, " +
           std::to_string(tree.nodes.size() / kZdurNodeBytes) + " nodes (" +
           std::to_string(tree.leaves) + " leaves, depth " + std::to_string(tree.depth) + "), " +
           std::to_string(tree.stats.size() / kZdurStatBytes - 1) + " phone statistics.\n";
    out += "// " + provenance + "\n";
    out += "// Generated by tools/prosody/train_zdur; do not edit (docs/prosody.md).\n";
    out += "#include \"unitsel/cart.h\"\n\nnamespace lumi {\n\nnamespace {\n\n";
    auto bytes = [&out](const char *name, const std::vector<uint8_t> &v, size_t per_line) {
        out += "const uint8_t " + std::string(name) + "[] = {\n";
        for (size_t i = 0; i < v.size(); i += per_line) {
            std::string line = "   ";
            for (size_t k = i; k < std::min(v.size(), i + per_line); ++k) {
                // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly)
                // about the temporary of " " + std::to_string(...).
                line += ' ';
                line += std::to_string(v[k]);
                line += ',';
            }
            out += line + "\n";
        }
        out += "};\n\n";
    };
    bytes("kStats", tree.stats, kZdurStatBytes * 3);
    out += "const char kStrings[][kZdurSlotBytes] = {\n";
    for (const std::string &s : tree.strings) {
        std::string escaped;
        for (unsigned char c : s) {
            if (c == '"' || c == '\\') {
                escaped += '\\';
                escaped += static_cast<char>(c);
            } else if (c < 32 || c >= 127) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\%03o", c);
                escaped += buf;
            } else {
                escaped += static_cast<char>(c);
            }
        }
        out += "    \"" + escaped + "\",\n";
    }
    out += "};\n\n";
    bytes("kNodes", tree.nodes, kZdurNodeBytes * 4);
    out += "const zdur_cart kTree = {kStats, kStrings, kNodes};\n\n}  // namespace\n\n";
    out += "const zdur_cart *builtin_zdur_cart() { return &kTree; }\n\n";
    out +=
        "zdur_cart_sizes builtin_zdur_cart_sizes() {\n"
        "    return {sizeof kStats, sizeof kStrings, sizeof kNodes};\n}\n";
    out += "\n}  // namespace lumi\n";
    return out;
}

}  // namespace zdur_train
