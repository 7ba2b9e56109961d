// Inserting syllable marks into phone lists.
#include "lang/syllabify.h"

#include <cstring>

#include "core/val.h"

namespace lumi {

namespace {

// phone_is_syllabic of the cells last asked about: the walk below asks of a
// cell as the look-ahead, as x and as y, and the answer reads only the
// cell's phone name, which the walk never changes.
class SyllabicCells {
   public:
    explicit SyllabicCells(const phoneset *ps) : ps_(ps) {}
    bool operator()(const val *c) {
        for (int k = 0; k < kKept; ++k)
            if (cell_[k] == c && c != nullptr) return syllabic_[k];
        const bool s = phone_is_syllabic(ps_, c);
        cell_[next_] = c;
        syllabic_[next_] = s;
        next_ = (next_ + 1) % kKept;
        return s;
    }

   private:
    static constexpr int kKept = 8;
    const phoneset *ps_;
    const val *cell_[kKept] = {};
    bool syllabic_[kKept] = {};
    int next_ = 0;
};

}  // namespace

int phone_sonority(const phoneset *ps, const val *entry) {
    if (phone_is_syllabic(ps, entry) || phone_is_silence(ps, entry)) return 5;
    const char *ctype = phone_entry_feature(ps, entry, "ctype");
    static const char *const kApproximants[] = {"g", "r", "l", nullptr};
    static const char *const kObstruents[] = {"f", "a", "p", nullptr};
    if (string_in_list(ctype, kApproximants)) return 4;
    if (std::strcmp(ctype, "n") == 0) return 3;
    if (std::strcmp(phone_entry_feature(ps, entry, "cvox"), "+") == 0 &&
        string_in_list(ctype, kObstruents))
        return 2;
    return 1;
}

val *insert_syllable_mark(val *cell) {
    val *mark = list_cons(make_string_value("-"), list_tail(cell));
    list_set_tail(cell, mark);
    return cell;
}

val *syllabify(const phoneset *ps, val *phones, syl_break_fn rule) {
    if (phones == nullptr) return nullptr;
    const val *nucleus = nullptr;  // last nucleus of the current syllable
    // The look-ahead for a nucleus from y up to the next mark is shared by
    // consecutive positions until y passes the cell where it stopped, so a
    // long list is walked in linear time.
    bool ahead_known = false;
    bool nucleus_ahead = false;
    const val *ahead_stop = nullptr;
    SyllabicCells syllabic(ps);

    for (val *x = phones; x != nullptr && list_tail(x) != nullptr; x = list_tail(x)) {
        const val *y = list_tail(x);
        const bool x_is_mark = is_syllable_mark(x);
        if (x_is_mark)
            nucleus = nullptr;
        else if (syllabic(x))
            nucleus = x;

        if (!ahead_known) {
            const val *c = y;
            while (c != nullptr && !is_syllable_mark(c) && !syllabic(c))
                c = list_tail(c);
            ahead_stop = c;
            nucleus_ahead = c != nullptr && !is_syllable_mark(c);
            ahead_known = true;
        }

        bool brk = false;
        if (x_is_mark) {
            // Never a second mark right after one: that would be an empty
            // syllable.
            brk = false;
        } else if (phone_is_silence(ps, y)) {
            brk = true;
        } else if (!nucleus_ahead || nucleus == nullptr) {
            brk = false;
        } else if (syllabic(x) && syllabic(y)) {
            brk = true;  // two nuclei in a row
        } else if (list_tail(y) == nullptr) {
            brk = false;
        } else if (rule != nullptr) {
            brk = rule(ps, x) != 0;
        } else {
            int sx = phone_sonority(ps, x), sy = phone_sonority(ps, y);
            int sz = phone_sonority(ps, list_tail(y));
            brk = sx <= sy && sy <= sz;
        }

        if (y == ahead_stop) ahead_known = false;
        if (brk) {
            insert_syllable_mark(x);
            x = list_tail(x);
            nucleus = nullptr;
        }
    }
    return phones;
}

val *syl_boundaries_func(val *phones) {
    return syllabify(voice_phoneset(), phones, syl_break_rule);
}

utterance *postlex_func(utterance *utt) { return utt; }

bool is_syllable_mark(const val *cell) {
    return cell != nullptr && std::strcmp(value_as_string(list_head(cell)), "-") == 0;
}

}  // namespace lumi
