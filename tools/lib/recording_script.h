// A recording script for a person: sentences chosen greedily so that the
// recordings hold as many of the voice's diphones as possible, with
// statements, questions and lists mixed in about the shares asked for.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "lumi/core.h"

namespace lumi_tools {

enum class SentenceKind { kStatement, kQuestion, kList, kExclamation };
const char *sentence_kind_name(SentenceKind k);
// By its punctuation: "?" a question, "!" an exclamation, two commas or more
// a list, anything else a statement.
SentenceKind sentence_kind(const std::string &text);

// The sentences of a text: split after ".", "?" or "!" followed by white
// space, and at line ends; white space runs become one blank.
std::vector<std::string> split_sentences(const std::string &text);

struct ScriptCandidate {
    std::string text;                 // UTF-8
    std::vector<std::string> phones;  // the voice's reading, pauses included
    SentenceKind kind = SentenceKind::kStatement;
};

struct ScriptOptions {
    size_t sentences = 500;  // at most
    int target = 2;          // examples wanted per diphone
    // Shares of the script the kinds should have; a kind below its share
    // has its candidates' gain multiplied by `variety_bonus`.
    double question_share = 0.2, list_share = 0.1, exclamation_share = 0.05;
    double variety_bonus = 1.5;
};

struct ScriptChoice {
    std::vector<size_t> chosen;  // candidate indices in choice order
    size_t wanted = 0;           // distinct diphones in all candidates
    size_t covered = 0;          // of them, in the chosen sentences
    size_t at_target = 0;        // with `target` examples or more
    std::map<SentenceKind, size_t> kinds;
};

// Each round takes the candidate adding the most missing diphone examples
// per phone (weighted for variety); stops at `sentences` or when no
// candidate adds anything.
ScriptChoice choose_script(const std::vector<ScriptCandidate> &candidates,
                           const ScriptOptions &options);

// Candidates from sentences: each read by the voice (texts it gives no
// phones for are dropped).
std::vector<ScriptCandidate> script_candidates(const voice *v,
                                               const std::vector<std::string> &sentences);

// Candidates made from a word list (UTF-8, one word per line or the first
// column of a dictionary; words with letters Icelandic words do not use are
// left out): the words the greedy diphone choice takes, packed
// five to a sentence, in turn as a list ("a, b, c, d og e."), a question
// ("a, b, c, d eða e?") and a plain list.
std::vector<std::string> word_list_sentences(const voice *v, const std::vector<std::string> &words,
                                             size_t max_sentences);

}  // namespace lumi_tools
