#include "textgrid.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "unitsel/phoneset.h"

using namespace lumi;

namespace lumi_tools {

namespace {

std::string read_bytes(const std::string &path, bool &ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void append_utf8(std::string &out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Praat writes UTF-16 (with a byte-order mark) when a text needs it.
std::string to_utf8(const std::string &bytes) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        return bytes.substr(3);
    if (bytes.size() < 2 ||
        !((byte(0) == 0xFE && byte(1) == 0xFF) || (byte(0) == 0xFF && byte(1) == 0xFE)))
        return bytes;
    const bool big = byte(0) == 0xFE;
    std::string out;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        uint32_t u = big ? (byte(i) << 8 | byte(i + 1)) : (byte(i + 1) << 8 | byte(i));
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            const uint32_t lo =
                big ? (byte(i + 2) << 8 | byte(i + 3)) : (byte(i + 3) << 8 | byte(i + 2));
            if (lo >= 0xDC00 && lo < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        append_utf8(out, u);
    }
    return out;
}

// The parts of a Praat text file that carry values: quoted texts, numbers
// and the <exists>/<absent> flags. Keys ("xmin =", "item [1]:") are skipped,
// which reads the long and the short format alike.
struct Token {
    enum Kind { kText, kNumber, kFlag } kind;
    std::string text;
    double number = 0;
    int line = 0;
};

std::vector<Token> tokens_of(const std::string &s) {
    std::vector<Token> out;
    int line = 1;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '"') {
            Token t{Token::kText, "", 0, line};
            for (++i; i < s.size(); ++i) {
                if (s[i] == '"') {
                    if (i + 1 < s.size() && s[i + 1] == '"') {
                        t.text += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (s[i] == '\n') ++line;
                t.text += s[i];
            }
            out.push_back(t);
        } else {
            size_t j = i;
            while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j])) && s[j] != '"')
                ++j;
            const std::string word = s.substr(i, j - i);
            if (word == "<exists>" || word == "<absent>") {
                out.push_back({Token::kFlag, word, 0, line});
            } else {
                char *end = nullptr;
                const double v = std::strtod(word.c_str(), &end);
                if (end && *end == '\0' && !word.empty())
                    out.push_back({Token::kNumber, word, v, line});
            }
            i = j;
        }
    }
    return out;
}

class TokenReader {
   public:
    TokenReader(const std::vector<Token> &t, const std::string &path) : t_(t), path_(path) {}
    bool text(std::string &out, std::string &error) {
        if (!expect(Token::kText, "a quoted text", error)) return false;
        out = t_[at_++].text;
        return true;
    }
    bool number(double &out, std::string &error) {
        if (!expect(Token::kNumber, "a number", error)) return false;
        out = t_[at_++].number;
        return true;
    }
    bool flag(bool &exists) {
        if (at_ < t_.size() && t_[at_].kind == Token::kFlag) {
            exists = t_[at_++].text == "<exists>";
            return true;
        }
        return false;
    }
    int line() const { return at_ < t_.size() ? t_[at_].line : (t_.empty() ? 1 : t_.back().line); }

   private:
    bool expect(Token::Kind k, const char *what, std::string &error) {
        if (at_ < t_.size() && t_[at_].kind == k) return true;
        error = path_ + ":" + std::to_string(line()) + ": expected " + what;
        return false;
    }
    const std::vector<Token> &t_;
    const std::string &path_;
    size_t at_ = 0;
};

std::string lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string &s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Adds a label, merging neighbouring pauses.
void push_label(std::vector<Label> &labels, double end, const std::string &phone) {
    if (!labels.empty() && phone == "pau" && labels.back().phone == "pau")
        labels.back().end = end;
    else
        labels.push_back({end, phone});
}

}  // namespace

bool read_textgrid(const std::string &path, std::vector<TextGridTier> &tiers, std::string &error) {
    tiers.clear();
    bool ok = false;
    const std::string bytes = read_bytes(path, ok);
    if (!ok) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<Token> tokens = tokens_of(to_utf8(bytes));
    TokenReader r(tokens, path);
    std::string file_type, object_class;
    double xmin = 0, xmax = 0, count = 0;
    if (!r.text(file_type, error) || !r.text(object_class, error)) return false;
    if (file_type != "ooTextFile" || object_class != "TextGrid") {
        error = path + ": not a Praat TextGrid text file";
        return false;
    }
    bool exists = true;
    if (!r.number(xmin, error) || !r.number(xmax, error)) return false;
    r.flag(exists);
    if (!exists) return true;
    if (!r.number(count, error)) return false;
    for (int k = 0; k < static_cast<int>(count); ++k) {
        TextGridTier tier;
        std::string cls;
        double n = 0;
        if (!r.text(cls, error) || !r.text(tier.name, error) || !r.number(xmin, error) ||
            !r.number(xmax, error) || !r.number(n, error))
            return false;
        tier.intervals = cls == "IntervalTier";
        if (!tier.intervals && cls != "TextTier" && cls != "PointTier") {
            error = path + ": tier \"" + tier.name + "\" has the unknown class \"" + cls + "\"";
            return false;
        }
        for (int i = 0; i < static_cast<int>(n); ++i) {
            TextGridInterval in;
            if (!r.number(in.start, error)) return false;
            if (tier.intervals && !r.number(in.end, error)) return false;
            in.line = r.line();
            if (!r.text(in.text, error)) return false;
            if (!tier.intervals) continue;
            if (in.end < in.start ||
                (!tier.items.empty() && in.start < tier.items.back().end - 1e-6)) {
                error = path + ":" + std::to_string(in.line) + ": interval out of order";
                return false;
            }
            tier.items.push_back(in);
        }
        tiers.push_back(std::move(tier));
    }
    return true;
}

const TextGridTier *phone_tier(const std::vector<TextGridTier> &tiers, const std::string &wanted,
                               std::string &error) {
    std::string names;
    for (const TextGridTier &t : tiers) names += (names.empty() ? "\"" : ", \"") + t.name + "\"";
    if (!wanted.empty()) {
        for (const TextGridTier &t : tiers)
            if (t.name == wanted && t.intervals) return &t;
        error = "no interval tier \"" + wanted + "\" (tiers: " + names + ")";
        return nullptr;
    }
    for (const TextGridTier &t : tiers) {
        const std::string n = lower(t.name);
        if (t.intervals && (n == "phones" || n == "phone" || n == "segments")) return &t;
    }
    const TextGridTier *only = nullptr;
    int interval_tiers = 0;
    for (const TextGridTier &t : tiers)
        if (t.intervals) {
            only = &t;
            ++interval_tiers;
        }
    if (interval_tiers == 1) return only;
    error =
        "no tier named \"phones\", give the tier (tiers: " + (names.empty() ? "none" : names) + ")";
    return nullptr;
}

bool load_textgrid_mapping(const std::string &path, TextGridMapping &out, std::string &error) {
    out.path = path;
    try {
        out.rows = lumi_pron::load_phone_mapping(path);
    } catch (const std::exception &e) {
        error = e.what();
        return false;
    }
    const phoneset *ps = voice_phoneset();
    for (const auto &[symbols, phones] : out.rows.rows)
        for (const std::string &p : phones)
            if (phoneset_phone_index(ps, p.c_str()) < 0) {
                error = path + ": the row for \"" + symbols + "\" gives \"" + p +
                        "\", which is not a phone of the voice";
                return false;
            }
    return true;
}

bool is_pause_symbol(const std::string &s) {
    static const std::set<std::string> pauses = {"", "sil", "sp", "pau", "<sil>", "<p:>", "#"};
    return pauses.count(s) > 0;
}

bool textgrid_labels(const std::string &path, const TextGridTier &tier,
                     const TextGridMapping &mapping, std::vector<Label> &labels,
                     std::string &error) {
    labels.clear();
    const auto &items = tier.items;
    if (!items.empty() && items.front().start > 1e-6)
        push_label(labels, items.front().start, "pau");
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string sym = trimmed(items[i].text);
        if (is_pause_symbol(sym)) {
            push_label(labels, items[i].end, "pau");
            continue;
        }
        if (i + 1 < items.size()) {
            auto two = mapping.rows.rows.find(sym + " " + trimmed(items[i + 1].text));
            if (two != mapping.rows.rows.end() && two->second.size() == 2) {
                push_label(labels, items[i].end, two->second[0]);
                push_label(labels, items[i + 1].end, two->second[1]);
                ++i;
                continue;
            }
        }
        auto one = mapping.rows.rows.find(sym);
        if (one == mapping.rows.rows.end()) {
            error = path + ":" + std::to_string(items[i].line) + ": the symbol \"" + sym +
                    "\" is not in the mapping " + mapping.path;
            return false;
        }
        const size_t parts = one->second.size();
        const double step = (items[i].end - items[i].start) / static_cast<double>(parts);
        for (size_t k = 0; k < parts; ++k)
            push_label(labels, k + 1 == parts ? items[i].end : items[i].start + step * (k + 1),
                       one->second[k]);
    }
    if (labels.empty()) {
        error = path + ": the tier \"" + tier.name + "\" has no intervals";
        return false;
    }
    return true;
}

bool read_label_file(const std::string &path, const TextGridMapping *mapping,
                     const std::string &tier, std::vector<Label> &labels, std::string &error,
                     std::vector<std::string> *warnings) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || lower(path.substr(dot)) != ".textgrid")
        return read_labels(path, labels, error, warnings);
    if (!mapping) {
        error = path + ": a TextGrid needs a phone mapping (--phone-map)";
        return false;
    }
    std::vector<TextGridTier> tiers;
    if (!read_textgrid(path, tiers, error)) return false;
    const TextGridTier *t = phone_tier(tiers, tier, error);
    if (!t) {
        error = path + ": " + error;
        return false;
    }
    return textgrid_labels(path, *t, *mapping, labels, error);
}

bool ipa_mapping_text(const std::string &sampa_ipa_path, const std::string &to_phones_path,
                      std::string &out, std::string &error) {
    std::map<std::string, std::string> ipa_of;
    std::vector<std::string> order;
    lumi_pron::PhoneMapping phones;
    try {
        std::istringstream in(lumi_pron::read_file(sampa_ipa_path));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '#') continue;
            std::istringstream cols(line);
            std::string sampa, ipa;
            std::getline(cols, sampa, '\t');
            std::getline(cols, ipa, '\t');
            if (sampa.empty() || ipa.empty()) {
                error = sampa_ipa_path + ": expected SAMPA<TAB>IPA rows";
                return false;
            }
            if (!ipa_of.count(sampa)) order.push_back(sampa);
            ipa_of[sampa] = ipa;
        }
        phones = lumi_pron::load_phone_mapping(to_phones_path);
    } catch (const std::exception &e) {
        error = e.what();
        return false;
    }
    auto joined = [](const std::vector<std::string> &v) {
        std::string s;
        for (const std::string &p : v) s += (s.empty() ? "" : " ") + p;
        return s;
    };
    out =
        "# IPA symbols to the voice's phones, for TextGrid phone tiers written in IPA.\n"
        "# Made by `lumi voice ipa-mapping` from sampa_ipa_single.tsv (the dictionary's\n"
        "# SAMPA symbols with their IPA forms) and to_phones.tsv (SAMPA to phones); the\n"
        "# reasons for each phone are in to_phones.tsv. Do not edit: regenerate.\n"
        "# ipa\tphones\tsampa\n";
    // Context rows first, as in to_phones.tsv, then one row per symbol.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto &[key, ph] : phones.rows) {
        const size_t blank = key.find(' ');
        if (blank == std::string::npos) continue;
        const std::string a = key.substr(0, blank), b = key.substr(blank + 1);
        if (!ipa_of.count(a) || !ipa_of.count(b)) continue;
        rows.push_back({ipa_of[a] + " " + ipa_of[b], joined(ph) + "\t" + key});
    }
    std::sort(rows.begin(), rows.end());
    for (const std::string &sampa : order) {
        auto p = phones.rows.find(sampa);
        if (p == phones.rows.end()) {
            error = to_phones_path + " has no row for the SAMPA symbol \"" + sampa + "\"";
            return false;
        }
        rows.push_back({ipa_of[sampa], joined(p->second) + "\t" + sampa});
    }
    for (const auto &[ipa, rest] : rows) out += ipa + "\t" + rest + "\n";
    return true;
}

}  // namespace lumi_tools
