#include "lexicon_compile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <set>
#include <stdexcept>

namespace lumi_pron {

namespace {

bool byte_less(const std::string &a, const std::string &b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

}  // namespace

std::vector<std::string> choose_pieces(const std::vector<std::string> &corpus, size_t max_codes,
                                       size_t max_len) {
    // Start from the single bytes, in byte order; then merge the most
    // frequent neighbouring pair of pieces until the table is full.
    std::set<unsigned char> singles;
    for (const std::string &s : corpus)
        for (char c : s) singles.insert(static_cast<unsigned char>(c));
    std::vector<std::string> pieces;
    for (unsigned char c : singles) pieces.emplace_back(1, static_cast<char>(c));
    if (pieces.size() > max_codes) throw std::runtime_error("more distinct bytes than codes");

    std::array<int, 256> id_of{};
    for (size_t i = 0; i < pieces.size(); ++i)
        id_of[static_cast<unsigned char>(pieces[i][0])] = static_cast<int>(i);
    std::vector<std::vector<int>> items;
    for (const std::string &s : corpus) {
        std::vector<int> ids;
        for (char c : s) ids.push_back(id_of[static_cast<unsigned char>(c)]);
        items.push_back(std::move(ids));
    }
    const size_t cap = max_codes;
    std::vector<size_t> len(max_codes, 0);
    for (size_t i = 0; i < pieces.size(); ++i) len[i] = 1;
    // Counts of neighbouring pairs short enough to merge, kept up to date:
    // only the strings that a merge changes are counted again.
    std::vector<int64_t> counts(cap * cap, 0);
    auto count_item = [&](const std::vector<int> &ids, int64_t delta) {
        for (size_t i = 0; i + 1 < ids.size(); ++i)
            if (len[ids[i]] + len[ids[i + 1]] <= max_len)
                counts[ids[i] * cap + ids[i + 1]] += delta;
    };
    for (const auto &ids : items) count_item(ids, 1);
    while (pieces.size() < max_codes) {
        size_t best = 0;
        for (size_t k = 1; k < counts.size(); ++k)
            if (counts[k] > counts[best]) best = k;
        if (counts[best] < 2) break;
        const int a = static_cast<int>(best / cap), b = static_cast<int>(best % cap);
        const std::string merged = pieces[a] + pieces[b];
        int id;
        auto found = std::find(pieces.begin(), pieces.end(), merged);
        if (found != pieces.end()) {
            id = static_cast<int>(found - pieces.begin());
        } else {
            id = static_cast<int>(pieces.size());
            pieces.push_back(merged);
            len[id] = merged.size();
        }
        for (auto &ids : items) {
            bool has = false;
            for (size_t i = 0; i + 1 < ids.size() && !has; ++i)
                has = ids[i] == a && ids[i + 1] == b;
            if (!has) continue;
            count_item(ids, -1);
            size_t w = 0;
            for (size_t i = 0; i < ids.size(); ++i) {
                if (i + 1 < ids.size() && ids[i] == a && ids[i + 1] == b) {
                    ids[w++] = id;
                    ++i;
                } else {
                    ids[w++] = ids[i];
                }
            }
            ids.resize(w);
            count_item(ids, 1);
        }
    }
    return pieces;
}

std::vector<uint8_t> encode_with_pieces(const std::string &s,
                                        const std::vector<std::string> &pieces, int first_code) {
    return PieceEncoder(pieces, first_code).encode(s);
}

// A piece of up to 7 bytes packed into one number (its bytes, then its length).
static uint64_t piece_key(const char *p, size_t n) {
    uint64_t k = 0;
    for (size_t i = 0; i < n; ++i) k = (k << 8) | static_cast<unsigned char>(p[i]);
    return k | (static_cast<uint64_t>(n) << 56);
}

PieceEncoder::PieceEncoder(const std::vector<std::string> &pieces, int first_code)
    : first_code_(first_code) {
    for (size_t p = 0; p < pieces.size(); ++p) {
        if (pieces[p].empty()) continue;
        if (pieces[p].size() > 7) throw std::runtime_error("piece longer than 7 bytes");
        max_len_ = std::max(max_len_, pieces[p].size());
        code_of_.emplace(piece_key(pieces[p].data(), pieces[p].size()), static_cast<int>(p));
    }
}

std::vector<uint8_t> PieceEncoder::encode(const std::string &s) const {
    // Fewest pieces by dynamic programming from the end; among equal
    // counts the longest first piece wins, so the result is deterministic.
    const size_t n = s.size();
    const int inf = std::numeric_limits<int>::max() / 2;
    std::vector<int> best(n + 1, inf), choice(n + 1, -1), length(n + 1, 0);
    best[n] = 0;
    for (size_t i = n; i-- > 0;) {
        for (size_t len = std::min(max_len_, n - i); len >= 1; --len) {
            auto it = code_of_.find(piece_key(s.data() + i, len));
            if (it == code_of_.end()) continue;
            const int cost = best[i + len] + 1;
            if (cost < best[i]) {
                best[i] = cost;
                choice[i] = it->second;
                length[i] = static_cast<int>(len);
            }
        }
    }
    if (best[0] >= inf) throw std::runtime_error("string not covered by the pieces");
    std::vector<uint8_t> codes;
    for (size_t i = 0; i < n; i += static_cast<size_t>(length[i]))
        codes.push_back(static_cast<uint8_t>(choice[i] + first_code_));
    return codes;
}

CompiledLexicon compile_lexicon(const std::vector<PronEntry> &input, char pos) {
    std::vector<PronEntry> entries = input;
    std::stable_sort(entries.begin(), entries.end(), [](const PronEntry &a, const PronEntry &b) {
        return byte_less(a.word, b.word);
    });
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].word == entries[i - 1].word)
            throw std::runtime_error("duplicate word " + latin9_to_utf8(entries[i].word));

    CompiledLexicon lex;
    lex.entry_count = static_cast<int32_t>(entries.size());
    std::set<std::string> names;
    for (const PronEntry &e : entries) names.insert(e.phones.begin(), e.phones.end());
    lex.phone_names.push_back("_epsilon_");
    lex.phone_names.insert(lex.phone_names.end(), names.begin(), names.end());
    if (lex.phone_names.size() > 255) throw std::runtime_error("too many phones");

    std::unordered_map<std::string, char> phone_code;
    for (size_t i = 1; i < lex.phone_names.size(); ++i)
        phone_code[lex.phone_names[i]] = static_cast<char>(i);
    std::vector<std::string> phone_corpus, key_corpus;
    for (const PronEntry &e : entries) {
        if (e.word.empty() || e.word.size() > 61) throw std::runtime_error("bad word length");
        std::string codes;
        for (const std::string &p : e.phones) codes += phone_code.at(p);
        phone_corpus.push_back(codes);
        key_corpus.push_back(std::string(1, pos) + e.word);
    }
    for (const std::string &k : key_corpus)
        for (char c : k)
            if (c == 0) throw std::runtime_error("zero byte in a key");

    const std::vector<std::string> seqs = choose_pieces(phone_corpus, 254, 6);
    const std::vector<std::string> keys = choose_pieces(key_corpus, 254, 6);
    lex.phone_sequences.assign(256, "");
    lex.key_pieces.assign(256, "");
    for (size_t i = 0; i < seqs.size(); ++i) lex.phone_sequences[i + 1] = seqs[i];
    for (size_t i = 0; i < keys.size(); ++i) lex.key_pieces[i + 1] = keys[i];

    const PieceEncoder seq_encoder(seqs, 1), key_encoder(keys, 1);
    lex.area.push_back(0x00);
    for (size_t i = 0; i < entries.size(); ++i) {
        for (uint8_t c : seq_encoder.encode(phone_corpus[i])) lex.area.push_back(c);
        lex.area.push_back(0xFF);
        for (uint8_t c : key_encoder.encode(key_corpus[i])) lex.area.push_back(c);
        lex.area.push_back(0x00);
    }
    return lex;
}

std::string c_string_literal(const std::string &bytes) {
    std::string out = "\"";
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c >= 0x20 && c < 0x7F && c != '?') {
            out += ch;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

static std::string string_table(const std::vector<std::string> &table) {
    std::string out;
    for (size_t i = 0; i < table.size(); ++i) {
        out += "    ";
        out += table[i].empty() ? "nullptr" : c_string_literal(table[i]);
        out += ",  // " + std::to_string(i) + "\n";
    }
    return out;
}

std::string lexicon_source(const CompiledLexicon &lex, const std::string &prefix) {
    std::string out;
    out +=
        "// Generated by lumi-lexicon-compiler (docs/pronunciation.md); do not edit.\n"
        "// Derived from the Icelandic Pronunciation Dictionary for Language Technology\n"
        "// (Grammatek ehf., CC BY 4.0; see data/iceprondict/README.md): transcriptions\n"
        "// mapped to the voice's phones and compiled.\n"
        "#include \"lang/data/" +
        prefix + "_data.h\"\n\nnamespace lumi {\n\n";
    out += "extern const int32_t " + prefix + "_entry_count = " + std::to_string(lex.entry_count) +
           ";\n";
    out += "extern const int32_t " + prefix + "_byte_count = " + std::to_string(lex.area.size()) +
           ";\n\n";
    out += "extern const char *const " + prefix + "_phone_names[] = {\n" +
           string_table(lex.phone_names) + "    nullptr,\n};\n\n";
    out += "extern const char *const " + prefix + "_phone_sequences[256] = {\n" +
           string_table(lex.phone_sequences) + "};\n\n";
    out += "extern const char *const " + prefix + "_key_pieces[256] = {\n" +
           string_table(lex.key_pieces) + "};\n\n";
    out += "extern const uint8_t " + prefix + "_entries[" + std::to_string(lex.area.size()) +
           "] = {\n";
    char buf[8];
    for (size_t i = 0; i < lex.area.size(); i += 20) {
        out += "   ";
        for (size_t k = i; k < i + 20 && k < lex.area.size(); ++k) {
            const int len =
                std::snprintf(buf, sizeof buf, " %u,", static_cast<unsigned>(lex.area[k]));
            out.append(buf, static_cast<size_t>(len));
        }
        out += '\n';
    }
    out += "};\n";
    out += "\n}  // namespace lumi\n";
    return out;
}

LexiconView::LexiconView(const CompiledLexicon &lex, const lts_rules *rules, const char *name) {
    for (const std::string &n : lex.phone_names) names_.push_back(n.c_str());
    names_.push_back(nullptr);
    auto table = [](const std::vector<std::string> &t, std::vector<const char *> &out) {
        for (const std::string &s : t) out.push_back(s.empty() ? nullptr : s.c_str());
    };
    table(lex.phone_sequences, sequences_);
    table(lex.key_pieces, pieces_);
    record_ = {name,
               lex.entry_count,
               lex.area.data(),
               static_cast<int32_t>(lex.area.size()),
               names_.data(),
               rules,
               nullptr,
               sequences_.data(),
               pieces_.data()};
}

}  // namespace lumi_pron
