/*
 * Scores predicted pronunciations against a reference dictionary. Lexicon, trees and compound
 * tables are all built from the training entries; each test word is then looked up twice, first
 * without and then with the compound step. The phones found are stripped to plain names and
 * compared by edit distance, which feeds the scores and the text reports.
 */
#include "pron_eval.h"

#include <algorithm>
#include <cstring>

#include "core/val.h"
#include "lexicon_compile.h"

using namespace lumi;

namespace lumi_pron {

namespace {

// Levenshtein distance kept in a single row: row[j] is the cost of turning the first i items of a
// into the first j of b. For {a, b} against {a} the row goes from [0, 1] to [1, 0] to [2, 1], so
// the distance is 1.
int edit_distance(const std::vector<std::string> &a, const std::vector<std::string> &b) {
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diag = row[0];
        row[0] = static_cast<int>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is saved before it is overwritten, because the next column needs it
            // as its diagonal.
            const int up = row[j];
            row[j] = std::min({up + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

std::string joined(const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &p : v) s += (s.empty() ? "" : " ") + p;
    return s;
}

std::string letter_table(const lexicon *lex, const compound_rules &rules, const PronEntry &e,
                         const lex::CompoundSplit &split, bool right) {
    std::vector<lex::CompoundLetter> letters(lex::kCompoundMaxLetters);
    const int n = lex::compound_letters(lex, lex->lts, &rules, e.word.c_str(), split,
                                             letters.data());
    std::vector<std::string> guess;
    std::vector<int> guess_letter;
    // Flattens the trees' phones into one sequence and notes which letter gave each, so that the
    // reference phones can be assigned to letters from it. A letter may give no phone or several.
    for (int k = 0; k < n; ++k)
        for (const std::string &p :
             split_blanks(letters[static_cast<size_t>(k)].source[lex::kFromTrees])) {
            guess.push_back(p);
            guess_letter.push_back(k);
        }
    const auto ref = run_reference(split, e.word,
                                   reference_by_letter(e.phones, guess, guess_letter, n));
    std::string out;
    for (int k = 0; k < n; ++k) {
        const lex::CompoundLetter &l = letters[static_cast<size_t>(k)];
        // One byte is one letter in ISO-8859-15, so k indexes the word directly. The last column
        // is the result of compound_choose for the letter.
        out += latin9_to_utf8(e.word) + "\t" + (right ? "1" : "0") + "\t" + std::to_string(k) +
               "\t" + latin9_to_utf8(e.word.substr(static_cast<size_t>(k), 1)) + "\t" +
               l.feature[0] + "\t" + l.feature[1];
        for (const auto &source : l.source) out += std::string("\t") + source;
        out += "\t" + ref[static_cast<size_t>(k)] + "\t" +
               std::to_string(lex::compound_choose(&rules, l)) + "\n";
    }
    return out;
}

}  // namespace

void PathScore::add(int errors, size_t ref) {
    ++words;
    words_right += errors == 0;
    ref_phones += static_cast<int64_t>(ref);
    // Inserted phones count as errors too, so the error rate can exceed 1.
    phone_errors += errors;
}

std::vector<std::string> plain_phones(const val *phones) {
    std::vector<std::string> out;
    for (const val *c = phones; c; c = list_tail(c)) {
        std::string p = value_as_string(list_head(c));
        if (p == "-") continue;
        // Only a final "1" is taken off: "a1" becomes "a", other digits stay.
        if (!p.empty() && p.back() == '1') p.pop_back();
        out.push_back(p);
    }
    return out;
}

std::string split_text(const lexicon *lex, const char *word, const lex::CompoundSplit &split) {
    std::string out;
    for (int p = 0; p < split.parts; ++p) {
        const lex::CompoundPart &cp = split.part[p];
        if (p) out += "+";
        out += std::string(word + cp.begin, word + cp.word_end);
        // The brackets show the word that compound_part_word gives where it differs in form from
        // the letters in the text.
        if (cp.other_form) {
            char buf[64];
            lex::compound_part_word(lex, cp, buf);
            out += std::string("(") + buf + ")";
        }
        if (cp.end > cp.word_end) {
            out += '|';
            out.append(word + cp.word_end, word + cp.end);
        }
    }
    return out;
}

std::array<PronEvalResult, 2> evaluate_pronunciation(const std::vector<PronEntry> &train,
                                                     const std::vector<PronEntry> &test,
                                                     const PronEvalSetup &setup) {
    const CompiledLexicon compiled = compile_lexicon(train);
    const LtsModel model = train_lts(train, setup.lts);
    // The view holds on to the address of rules, so both stay alive as locals until the last
    // lookup.
    const lts_rules rules = model.rules();
    const LexiconView view(compiled, &rules);
    const CompoundData data = learn_compound_data(train, setup.compounds);
    const compound_rules crules = data.rules();

    std::array<PronEvalResult, 2> result;
    for (int with = 0; with < 2; ++with) {
        PronEvalResult &r = result[static_cast<size_t>(with)];
        for (const PronEntry &e : test) {
            lex::WordSource source;
            lex::CompoundSplit split;
            val *phones = lex::word_phones(view.get(), &crules, e.word.c_str(), with == 1,
                                                &source, &split);
            const std::vector<std::string> got = plain_phones(phones);
            // The names have been copied into strings, so the list can go; each lookup makes a new
            // one to release.
            value_release(phones);
            const int d = edit_distance(got, e.phones);
            r.all.add(d, e.phones.size());
            r.by_path[static_cast<size_t>(source)].add(d, e.phones.size());
            // The split is read only when the compound path gave the phones.
            if (source == lex::WordSource::compound && split.part[split.parts - 1].other_form)
                r.other_form.add(d, e.phones.size());
            // Comes before the skip of right words below, so the letter table covers right and
            // wrong compounds alike.
            if (with == 1 && source == lex::WordSource::compound)
                r.letters += letter_table(view.get(), crules, e, split, d == 0);
            if (d == 0) continue;
            std::string path = lex::word_source_name(source);
            if (source == lex::WordSource::compound)
                path.append(" ").append(latin9_to_utf8(split_text(view.get(), e.word.c_str(), split)));
            r.errors += latin9_to_utf8(e.word) + "\t" + path + "\t" + joined(got) + "\t" +
                        joined(e.phones) + "\n";
        }
    }
    return result;
}

}  // namespace lumi_pron
