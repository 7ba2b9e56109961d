#include "pron_dict.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumi_pron {

namespace {

// The eight code points where ISO-8859-15 differs from ISO-8859-1.
struct Latin9Diff {
    unsigned byte;
    unsigned code_point;
};
constexpr Latin9Diff kLatin9Diffs[] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161},
                                       {0xB4, 0x017D}, {0xB8, 0x017E}, {0xBC, 0x0152},
                                       {0xBD, 0x0153}, {0xBE, 0x0178}};

int latin9_byte(unsigned cp) {
    for (const auto &d : kLatin9Diffs) {
        if (d.code_point == cp) return static_cast<int>(d.byte);
        if (d.byte == cp) return -1;  // the Latin-1 character that ISO-8859-15 replaced
    }
    return cp < 0x100 ? static_cast<int>(cp) : -1;
}

}  // namespace

std::vector<std::string> split_blanks(const std::string &s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

static std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

static std::vector<std::string> split_tabs(const std::string &s) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == '\t')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

std::string utf8_to_latin9(const std::string &utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        unsigned cp;
        size_t n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else {
            throw std::runtime_error("not ISO-8859-15 text: " + utf8);
        }
        if (i + n > utf8.size()) throw std::runtime_error("broken UTF-8: " + utf8);
        for (size_t k = 1; k < n; ++k) {
            unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
            if ((cc & 0xC0) != 0x80) throw std::runtime_error("broken UTF-8: " + utf8);
            cp = (cp << 6) | (cc & 0x3F);
        }
        int b = latin9_byte(cp);
        if (b < 0) throw std::runtime_error("not ISO-8859-15 text: " + utf8);
        out += static_cast<char>(b);
        i += n;
    }
    return out;
}

std::string latin9_to_utf8(const std::string &latin9) {
    std::string out;
    for (char ch : latin9) {
        unsigned b = static_cast<unsigned char>(ch);
        unsigned cp = b;
        for (const auto &d : kLatin9Diffs)
            if (d.byte == b) cp = d.code_point;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

PhoneMapping load_phone_mapping(const std::string &path) {
    PhoneMapping m;
    int n = 0;
    for (const std::string &line : lines_of(read_file(path))) {
        ++n;
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cols = split_tabs(line);
        if (cols.size() < 2)
            throw std::runtime_error(path + ":" + std::to_string(n) + ": expected TAB columns");
        std::vector<std::string> syms = split_blanks(cols[0]);
        std::vector<std::string> phones = split_blanks(cols[1]);
        if (syms.empty() || syms.size() > 2 || phones.empty())
            throw std::runtime_error(path + ":" + std::to_string(n) + ": malformed row");
        m.rows[syms] = phones;
    }
    return m;
}

std::vector<std::string> PhoneMapping::map(const std::string &transcription) const {
    std::vector<std::string> syms = split_blanks(transcription);
    std::vector<std::string> out;
    for (size_t i = 0; i < syms.size();) {
        if (i + 1 < syms.size()) {
            auto two = rows.find({syms[i], syms[i + 1]});
            if (two != rows.end()) {
                out.insert(out.end(), two->second.begin(), two->second.end());
                i += 2;
                continue;
            }
        }
        auto one = rows.find({syms[i]});
        if (one == rows.end()) throw std::runtime_error("no mapping row for symbol " + syms[i]);
        out.insert(out.end(), one->second.begin(), one->second.end());
        ++i;
    }
    return out;
}

std::vector<PronEntry> load_pron_dictionary(const std::string &path, const PhoneMapping &mapping) {
    std::vector<PronEntry> entries;
    int n = 0;
    for (const std::string &line : lines_of(read_file(path))) {
        ++n;
        if (line.empty()) continue;
        std::vector<std::string> cols = split_tabs(line);
        try {
            if (cols.size() < 2) throw std::runtime_error("expected word<TAB>transcription");
            PronEntry e{utf8_to_latin9(cols[0]), mapping.map(cols[1])};
            if (e.word.empty() || e.phones.empty()) throw std::runtime_error("empty word or phones");
            entries.push_back(std::move(e));
        } catch (const std::runtime_error &err) {
            throw std::runtime_error(path + ":" + std::to_string(n) + ": " + err.what());
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const PronEntry &a, const PronEntry &b) {
        return std::lexicographical_compare(
            a.word.begin(), a.word.end(), b.word.begin(), b.word.end(),
            [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    });
    return entries;
}

std::vector<std::string> load_word_list(const std::string &path) {
    std::vector<std::string> words;
    for (const std::string &line : lines_of(read_file(path))) {
        std::vector<std::string> w = split_blanks(line);
        if (!w.empty() && w[0][0] != '#') words.push_back(utf8_to_latin9(w[0]));
    }
    return words;
}

}  // namespace lumi_pron
