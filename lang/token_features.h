// Reading and writing the string features of token items.
#pragma once

#include "core/featpath.h"
#include "core/utterance.h"
#include "core/val.h"

namespace lumi {

// The item's string feature, or "" when it is absent or not a string.
inline const char *token_feature(const item *token, const char *name) {
    if (!token) return "";
    val *v = item_feature(token, name);
    if (!v || value_is_cell(v) || v->type != VT_STRING || !v->v.s) return "";
    return v->v.s;
}

inline const char *token_name(const item *token) { return token_feature(token, "name"); }
inline const char *token_punc(const item *token) { return token_feature(token, "punc"); }

// A feature path's value read as text, kept alive while this object lives
// (a path may answer with a new value, a constant or an item's own value).
class path_text {
   public:
    path_text(const item *token, const char *path) : value_(value_hold(path_value(token, path))) {}
    ~path_text() { value_release(value_); }
    path_text(const path_text &) = delete;
    path_text &operator=(const path_text &) = delete;
    const char *text() const {
        if (!value_ || value_is_cell(value_) || value_->type != VT_STRING || !value_->v.s)
            return "";
        return value_->v.s;
    }

   private:
    val *value_;
};

}  // namespace lumi
