/*
 * Reads the tab-separated dictionary and mapping files and turns transcriptions into phone names.
 * Files are read whole, cut into lines and then columns, and words are converted to ISO-8859-15
 * before they are stored or compared. A PhoneMapping must be loaded before the dictionary, since
 * each transcription is mapped as its line is read. Failures are thrown as std::runtime_error.
 */
#include "pron_dict.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "latin9.h"

namespace lumi_pron {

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
    // The last word has no blank after it to push it.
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
    // Closing flushes the buffered text, so the test below also catches a write that fails only
    // then.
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
    // A last line without a newline still counts, but its '\r', if any, stays.
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// Unlike split_blanks this keeps empty columns, so positions hold: "a", two tabs and "b" give
// three columns, the middle one empty.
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
    // The leading :: picks the shared converter of latin9.h; without it the name would mean this
    // one-argument function.
    if (!::utf8_to_latin9(utf8, &out)) throw std::runtime_error("not ISO-8859-15 text: " + utf8);
    return out;
}

PhoneMapping load_phone_mapping(const std::string &path) {
    PhoneMapping m;
    int n = 0;
    for (const std::string &line : lines_of(read_file(path))) {
        // Counted before the skip, so messages give the line number in the file, comments
        // included.
        ++n;
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cols = split_tabs(line);
        if (cols.size() < 2)
            throw std::runtime_error(path + ":" + std::to_string(n) + ": expected TAB columns");
        std::vector<std::string> syms = split_blanks(cols[0]);
        std::vector<std::string> phones = split_blanks(cols[1]);
        if (syms.empty() || syms.size() > 2 || phones.empty())
            throw std::runtime_error(path + ":" + std::to_string(n) + ": malformed row");
        // The key is rebuilt with one blank whatever the spacing in the file, which is the form
        // map() looks up. A later row with the same key replaces the earlier one.
        m.rows[syms.size() == 1 ? syms[0] : syms[0] + " " + syms[1]] = phones;
    }
    return m;
}

std::vector<std::string> PhoneMapping::map(const std::string &transcription) const {
    std::vector<std::string> syms = split_blanks(transcription);
    std::vector<std::string> out;
    // Greedy from left to right, a two-symbol row winning over single ones. With rows "a", "b" and
    // "a b", the text "a b a" gives the phones of "a b" and then those of "a".
    for (size_t i = 0; i < syms.size();) {
        if (i + 1 < syms.size()) {
            auto two = rows.find(syms[i] + " " + syms[i + 1]);
            if (two != rows.end()) {
                out.insert(out.end(), two->second.begin(), two->second.end());
                i += 2;
                continue;
            }
        }
        auto one = rows.find(syms[i]);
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
        // Messages thrown inside, from the converter and the mapping too, get the file and line
        // put in front.
        try {
            if (cols.size() < 2) throw std::runtime_error("expected word<TAB>transcription");
            PronEntry e{utf8_to_latin9(cols[0]), mapping.map(cols[1])};
            if (e.word.empty() || e.phones.empty())
                throw std::runtime_error("empty word or phones");
            entries.push_back(std::move(e));
        } catch (const std::runtime_error &err) {
            throw std::runtime_error(path + ":" + std::to_string(n) + ": " + err.what());
        }
    }
    // Bytes compare as unsigned, so accented letters (0xE1, say) sort after ASCII; as signed char
    // they would come first. The stable sort keeps several entries of one word in file order.
    std::stable_sort(entries.begin(), entries.end(), [](const PronEntry &a, const PronEntry &b) {
        return std::lexicographical_compare(
            a.word.begin(), a.word.end(), b.word.begin(), b.word.end(), [](char x, char y) {
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            });
    });
    return entries;
}

std::vector<std::string> load_word_list(const std::string &path) {
    std::vector<std::string> words;
    for (const std::string &line : lines_of(read_file(path))) {
        std::vector<std::string> w = split_blanks(line);
        // Only the first word of a line is taken, so notes may follow it.
        if (!w.empty() && w[0][0] != '#') words.push_back(utf8_to_latin9(w[0]));
    }
    return words;
}

void split_held_out(const std::vector<PronEntry> &entries, const std::string &path,
                    std::vector<PronEntry> &train, std::vector<PronEntry> &test) {
    const std::vector<std::string> list = load_word_list(path);
    const std::set<std::string> held(list.begin(), list.end());
    // All entries of a held-out word go to test, so no variant of it stays in train. Both vectors
    // are appended to, not cleared.
    for (const PronEntry &e : entries) (held.count(e.word) ? test : train).push_back(e);
}

}  // namespace lumi_pron
