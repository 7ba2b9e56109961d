// Feature paths: a walk through the utterance ("n", "p", "nn", "pp",
// "parent", "daughter", "daughtern", "R:<relation>") and, in value mode, a
// final feature name answered by a feature function or a stored feature.
#include "core/featpath.h"

#include <cstring>

#include "core/utterance.h"
#include "core/val.h"

namespace lumi {

namespace {

// The "0" returned for every missing feature; never counted, never deleted.
const val kDefaultValue = {VT_STRING, -1, {.s = const_cast<char *>("0")}};

// Splits a copy of the path into components at "." and ":".
class components {
   public:
    explicit components(const char *path) {
        size_t n = path ? std::strlen(path) : 0;
        if (n >= static_cast<size_t>(kMaxPathBytes)) LUMI_FATAL("feature path too long");
        if (n) std::memcpy(buf_, path, n);
        buf_[n] = '\0';
        rest_ = buf_;
        next();
    }

    // Cuts off the next component; with none left, the current one becomes
    // the empty text and counts as the last.
    void next() {
        if (!rest_) {
            current_ = "";
            last_ = true;
            return;
        }
        current_ = rest_;
        char *sep = std::strpbrk(rest_, ".:");
        if (sep) {
            *sep = '\0';
            rest_ = sep + 1;
            last_ = false;
        } else {
            rest_ = nullptr;
            last_ = true;
        }
    }

    const char *current() const { return current_; }
    bool last() const { return last_; }
    const char *base() const { return buf_; }

   private:
    char buf_[kMaxPathBytes];
    char *rest_ = nullptr;
    const char *current_ = "";
    bool last_ = true;
};

// Equality byte by byte, inline: the steps are short words tried in turn.
bool is(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

enum step_code : uint8_t { kNone, kNext, kPrev, kNextNext, kPrevPrev, kParent, kDaughter, kDaughterN, kRelation };

// The first byte picks the steps to compare with.
step_code code_of(const char *step) {
    switch (step[0]) {
        case 'n':
            if (is(step, "n")) return kNext;
            if (is(step, "nn")) return kNextNext;
            break;
        case 'p':
            if (is(step, "p")) return kPrev;
            if (is(step, "pp")) return kPrevPrev;
            if (is(step, "parent")) return kParent;
            break;
        case 'd':
            if (is(step, "daughter")) return kDaughter;
            if (is(step, "daughtern")) return kDaughterN;
            break;
        case 'R':
            if (is(step, "R")) return kRelation;
            break;
        default:
            break;
    }
    return kNone;  // no step: the walk goes on with the next component
}

item *apply(item *it, step_code code, const char *relation_name) {
    switch (code) {
        case kNext:
            return item_next(it);
        case kPrev:
            return item_prev(it);
        case kNextNext:
            return item_next(item_next(it));
        case kPrevPrev:
            return item_prev(item_prev(it));
        case kParent:
            return item_parent(it);
        case kDaughter:
            return item_first_daughter(it);
        case kDaughterN:
            return item_last_daughter(it);
        case kRelation:
            return item_in_relation(it, relation_name);
        case kNone:
            break;
    }
    return it;
}

// Walks the steps; in value mode stops at the last component (the feature
// name), in item mode at the first empty one. With `record`, the walk goes
// on whatever the items (start may be null) and notes each step it takes.
item *walk(const item *start, components &c, bool value_mode, prepared_path *record = nullptr) {
    item *it = const_cast<item *>(start);
    while (it || record) {
        const char *step = c.current();
        if (value_mode ? c.last() : step[0] == '\0') break;
        const step_code code = code_of(step);
        const char *relation_name = "";
        if (code == kRelation && !c.last()) {
            c.next();
            relation_name = c.current();
        }
        if (record) {
            if (code != kNone) {
                record->steps[record->step_count] = code;
                record->relation[record->step_count] =
                    relation_name[0] != '\0' ? static_cast<uint8_t>(relation_name - c.base()) : 0;
                ++record->step_count;
            }
        } else if (code != kNone) {
            it = apply(it, code, relation_name);
        }
        c.next();
    }
    return it;
}

val *feature_of(item *at, const features *ffuncs, val *function, const char *name) {
    if (ffuncs && function) {
        val *result = value_ffunc(function)(at);
        return result ? result : shared_constant(kDefaultValue);
    }
    val *v = item_feature(at, name);
    return v ? v : shared_constant(kDefaultValue);
}

// A path of one component (a plain feature name, as most asked): no step to
// take, so nothing is split. Null when the path has a step or is too long.
const char *plain_name(const char *path) {
    if (!path) return nullptr;
    const char *p = path;
    while (*p != '\0' && *p != '.' && *p != ':') ++p;
    if (*p != '\0' || p - path >= kMaxPathBytes) return nullptr;
    return path;
}

// The final name's answer on the item the steps led to: the utterance's
// feature function of that name, else the item's own feature.
val *answer(item *at, const char *name) {
    utterance *utt = item_utterance(at);
    if (utt) {
        val *f = featureset_get(utt->ffuncs, name);
        if (f) {
            val *result = value_ffunc(f)(at);
            return result ? result : shared_constant(kDefaultValue);
        }
    }
    val *v = item_feature(at, name);
    return v ? v : shared_constant(kDefaultValue);
}

}  // namespace

val *path_default_value() { return shared_constant(kDefaultValue); }

val *path_value(const item *it, const char *path) {
    if (plain_name(path))
        return it ? answer(const_cast<item *>(it), path) : shared_constant(kDefaultValue);
    components c(path);
    item *at = walk(it, c, true);
    if (!at) return shared_constant(kDefaultValue);
    return answer(at, c.current());
}

void path_prepare(prepared_path *p, const char *path) {
    components c(path);
    *p = prepared_path{};
    walk(nullptr, c, true, p);
    // The components, each ended by its zero; an empty relation or feature
    // name is read from the last byte, which stays zero.
    std::memcpy(p->buf, c.base(), path ? std::strlen(path) + 1 : 1);
    p->name = c.current()[0] != '\0' ? static_cast<uint8_t>(c.current() - c.base())
                                      : static_cast<uint8_t>(kMaxPathBytes - 1);
}

item *prepared_path_item(const prepared_path *p, const item *it) {
    item *at = const_cast<item *>(it);
    for (uint8_t k = 0; at && k < p->step_count; ++k) {
        const step_code code = static_cast<step_code>(p->steps[k]);
        at = apply(at, code, p->relation[k] ? p->buf + p->relation[k] : p->buf + kMaxPathBytes - 1);
    }
    return at;
}

val *prepared_path_value(prepared_path *p, const item *it) {
    item *at = prepared_path_item(p, it);
    if (!at) return shared_constant(kDefaultValue);
    return prepared_path_answer(p, at);
}

val *prepared_path_answer(prepared_path *p, item *at) {
    const char *name = p->buf + p->name;
    utterance *utt = item_utterance(at);
    if (!utt) return feature_of(at, nullptr, nullptr, name);
    if (!p->looked_up || p->ffuncs != utt->ffuncs) {
        p->ffuncs = utt->ffuncs;
        p->function = featureset_get(utt->ffuncs, name);
        p->looked_up = true;
    }
    return feature_of(at, p->ffuncs, p->function, name);
}

int32_t path_int(const item *it, const char *path) {
    val *v = path_value(it, path);
    int32_t i = value_as_int(v);
    // A feature function's fresh result is deleted here; stored and shared
    // values are left as they are.
    value_release(value_hold(v));
    return i;
}

const char *path_string(const item *it, const char *path) {
    return value_as_string(path_value(it, path));
}

item *path_item(const item *it, const char *path) {
    components c(path);
    return walk(it, c, false);
}

}  // namespace lumi
