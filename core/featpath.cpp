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

// Walks the steps; in value mode stops at the last component (the feature
// name), in item mode at the first empty one.
item *walk(const item *start, components &c, bool value_mode) {
    item *it = const_cast<item *>(start);
    while (it) {
        const char *step = c.current();
        if (value_mode ? c.last() : step[0] == '\0') break;
        if (is(step, "n")) {
            it = item_next(it);
        } else if (is(step, "p")) {
            it = item_prev(it);
        } else if (is(step, "nn")) {
            it = item_next(item_next(it));
        } else if (is(step, "pp")) {
            it = item_prev(item_prev(it));
        } else if (is(step, "parent")) {
            it = item_parent(it);
        } else if (is(step, "daughter")) {
            it = item_first_daughter(it);
        } else if (is(step, "daughtern")) {
            it = item_last_daughter(it);
        } else if (is(step, "R")) {
            const char *relation_name = "";
            if (!c.last()) {
                c.next();
                relation_name = c.current();
            }
            it = item_in_relation(it, relation_name);
        }
        c.next();
    }
    return it;
}

}  // namespace

val *path_default_value() { return shared_constant(kDefaultValue); }

val *path_value(const item *it, const char *path) {
    components c(path);
    item *at = walk(it, c, true);
    if (!at) return shared_constant(kDefaultValue);
    const char *name = c.current();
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
