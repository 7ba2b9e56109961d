/*
 * Turns text or a word list into sentences worth recording. script_candidates reads each sentence
 * with the voice to get its phones, and choose_script then picks greedily among the results by the
 * diphones still short of examples. Words take a separate path: choose_corpus selects them, and
 * they are joined into new sentences that still need a pass through script_candidates before
 * choose_script can weigh them. Chosen sentences are returned as indices, so the caller must keep
 * the candidate vector unchanged.
 */
#include "recording_script.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <unordered_map>

#include "corpus_select.h"
#include "latin9.h"
#include "voice_corpus.h"

namespace lumi_tools {

namespace {
constexpr size_t kWordsPerListSentence = 5;

// Loanwords and foreign names are poor material for a speaker: letters
// Icelandic words do not use mark them.
bool foreign_looking(const std::string &w) {
    // Works on bytes, so UTF-8 letters such as þ and ð pass; a blank, digit, hyphen or full stop
    // also rejects the entry.
    return w.find_first_of("cqwzCQWZ'-. 0123456789") != std::string::npos;
}
}  // namespace

const char *sentence_kind_name(SentenceKind k) {
    switch (k) {
        case SentenceKind::kStatement:
            return "statements";
        case SentenceKind::kQuestion:
            return "questions";
        case SentenceKind::kList:
            return "lists";
        case SentenceKind::kExclamation:
            return "exclamations";
    }
    return "?";
}

SentenceKind sentence_kind(const std::string &text) {
    // Closing quotes and brackets are skipped, so a quoted question still ends in its question
    // mark. Blank text falls back to a full stop and becomes a statement.
    const size_t end = text.find_last_not_of(" \t\"'»«“”)");
    const char last = end == std::string::npos ? '.' : text[end];
    if (last == '?') return SentenceKind::kQuestion;
    if (last == '!') return SentenceKind::kExclamation;
    // Tested after the end marks: "a, b, c?" is a question, not a list.
    if (std::count(text.begin(), text.end(), ',') >= 2) return SentenceKind::kList;
    return SentenceKind::kStatement;
}

std::vector<std::string> split_sentences(const std::string &text) {
    std::vector<std::string> out;
    std::string cur;
    auto flush = [&]() {
        const size_t a = cur.find_first_not_of(' ');
        // A blank-only buffer adds nothing, so empty lines give no empty sentences.
        if (a != std::string::npos) out.push_back(cur.substr(a, cur.find_last_not_of(' ') - a + 1));
        cur.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Must precede the white-space test, which would turn a line end into a mere blank.
        if (c == '\n' || c == '\r') {
            flush();
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!cur.empty() && cur.back() != ' ') cur += ' ';
            continue;
        }
        cur += c;
        // Needs white space after the mark, so "3.5" stays whole and "?!" splits once.
        if ((c == '.' || c == '?' || c == '!') && i + 1 < text.size() &&
            std::isspace(static_cast<unsigned char>(text[i + 1])))
            flush();
    }
    flush();
    return out;
}

ScriptChoice choose_script(const std::vector<ScriptCandidate> &candidates,
                           const ScriptOptions &opt) {
    std::unordered_map<std::string, int> id;
    std::vector<std::vector<int>> parts(candidates.size());
    // Numbers the diphones from 0 in order of first appearance; emplace leaves a known one's
    // number alone. Repeats stay in parts, since each is another example.
    for (size_t c = 0; c < candidates.size(); ++c)
        for (const std::string &d : diphones_of(candidates[c].phones))
            parts[c].push_back(id.emplace(d, static_cast<int>(id.size())).first->second);
    std::vector<int> have(id.size(), 0);
    std::vector<bool> taken(candidates.size(), false);
    ScriptChoice out;
    out.wanted = id.size();
    auto share_of = [&](SentenceKind k) {
        switch (k) {
            case SentenceKind::kQuestion:
                return opt.question_share;
            case SentenceKind::kList:
                return opt.list_share;
            case SentenceKind::kExclamation:
                return opt.exclamation_share;
            case SentenceKind::kStatement:
                break;
        }
        // Statements get what is left, 0.65 with the default options.
        return 1.0 - opt.question_share - opt.list_share - opt.exclamation_share;
    };
    std::vector<int> used(id.size(), 0);
    while (out.chosen.size() < opt.sentences) {
        double best = 0;
        size_t pick = candidates.size();
        for (size_t c = 0; c < candidates.size(); ++c) {
            if (taken[c]) continue;
            int gain = 0;
            for (int d : parts[c]) used[static_cast<size_t>(d)] = 0;
            // used counts repeats within this candidate, so gain stops at the target: with target
            // 2 and one example held, a diphone occurring three times adds 1, not 3.
            for (int d : parts[c])
                if (have[static_cast<size_t>(d)] + used[static_cast<size_t>(d)]++ < opt.target)
                    ++gain;
            if (gain == 0) continue;
            double score = gain / static_cast<double>(candidates[c].phones.size() + 1);
            const double now = static_cast<double>(out.kinds[candidates[c].kind]);
            // With 10 sentences chosen and a question share of 0.2 the limit is 2.2: two questions
            // so far earn the bonus, three do not.
            if (now < share_of(candidates[c].kind) * static_cast<double>(out.chosen.size() + 1))
                score *= opt.variety_bonus;
            // Strictly greater, so the earliest candidate wins a tie.
            if (score > best) {
                best = score;
                pick = c;
            }
        }
        if (pick == candidates.size()) break;
        taken[pick] = true;
        out.chosen.push_back(pick);
        ++out.kinds[candidates[pick].kind];
        for (int d : parts[pick]) ++have[static_cast<size_t>(d)];
    }
    for (int h : have) {
        if (h > 0) ++out.covered;
        if (h >= opt.target) ++out.at_target;
    }
    return out;
}

std::vector<ScriptCandidate> script_candidates(const voice *v,
                                               const std::vector<std::string> &sentences) {
    std::vector<ScriptCandidate> out;
    std::set<std::string> seen;
    for (const std::string &s : sentences) {
        std::string latin;
        VoiceReading reading;
        // Repeats are dropped before being converted and read, and read_text needs the Latin-9
        // text that the conversion fills in.
        if (!seen.insert(s).second || !utf8_to_latin9(s, &latin) || !read_text(v, latin, reading))
            continue;
        out.push_back({s, reading.phones, sentence_kind(s)});
    }
    return out;
}

std::vector<std::string> word_list_sentences(const voice *v, const std::vector<std::string> &words,
                                             size_t max_sentences) {
    std::vector<CorpusCandidate> candidates;
    std::set<std::string> wanted_set;
    for (const std::string &w : words) {
        std::string latin;
        VoiceReading reading;
        if (w.empty() || foreign_looking(w) || !utf8_to_latin9(w, &latin) ||
            !read_text(v, latin, reading))
            continue;
        candidates.push_back({w, reading.phones});
        for (const std::string &d : diphones_of(reading.phones)) wanted_set.insert(d);
    }
    const CorpusChoice choice = choose_corpus(
        candidates, std::vector<std::string>(wanted_set.begin(), wanted_set.end()), 2);
    std::vector<std::string> out;
    for (size_t i = 0; i < choice.chosen.size() && out.size() < max_sentences;
         i += kWordsPerListSentence) {
        std::vector<std::string> group;
        for (size_t k = i; k < std::min(choice.chosen.size(), i + kWordsPerListSentence); ++k)
            group.push_back(candidates[choice.chosen[k]].text);
        std::string s;
        // Five words in form 0 hold three commas and so count as a list in sentence_kind; a last
        // group of three holds one and counts as a statement.
        const size_t form = out.size() % 3;
        for (size_t k = 0; k < group.size(); ++k) {
            if (k > 0)
                s += k + 1 == group.size() && form < 2 ? (form == 0 ? " og " : " eða ") : ", ";
            s += group[k];
        }
        if (!s.empty()) {
            // A capital first letter (the ASCII ones; others stay as they are).
            if (std::islower(static_cast<unsigned char>(s[0])))
                s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
            out.push_back(s + (form == 1 ? "?" : "."));
        }
    }
    return out;
}

}  // namespace lumi_tools
