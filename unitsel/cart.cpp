// The compact duration tree walker and prediction, and the general tree.
#include "unitsel/cart.h"

#include <cstdlib>
#include <cstring>

#include "core/featpath.h"
#include "core/utterance.h"
#include "core/val.h"
#include "lang/patterns.h"
#include "unitsel/ffuncs.h"
#include "unitsel/phoneset.h"

namespace lumi {

namespace {

int16_t read_i16(const uint8_t *p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
uint16_t read_u16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// One question of the compact tree, asked of the item.
bool zdur_question(const char *question, const char *operand, const item *it) {
    const val *v = path_value(it, question + 1);
    switch (question[0]) {
        case '<':
            return static_cast<double>(value_as_float(v)) < std::strtod(operand, nullptr);
        case '>':
            return static_cast<double>(value_as_float(v)) > std::strtod(operand, nullptr);
        default:
            if (v->type == VT_INT) return v->v.i == std::strtol(operand, nullptr, 10);
            return std::strcmp(value_as_string(v), operand) == 0;
    }
}

bool cart_question(const cart_node &node, const val *v) {
    switch (node.op) {
        case CART_EQUAL:
            return value_equal(v, node.value) != 0;
        case CART_MEMBER:
            return list_member(node.value, v) != 0;
        case CART_LESS:
            return value_less(v, node.value) != 0;
        case CART_GREATER:
            return value_greater(v, node.value) != 0;
        case CART_MATCHES: {
            int32_t index = value_as_int(node.value);
            if (index < 0 || index >= kGeneralTreePatternCount)
                LUMI_FATAL("tree question names a pattern the voice does not have");
            return pattern_match(general_tree_patterns[index], value_as_string(v)) != 0;
        }
        default:
            LUMI_FATAL("tree question with an unknown operator");
    }
}

}  // namespace

int16_t zdur_cart_walk(const zdur_cart *tree, const item *it) {
    const uint8_t *node = tree->nodes;
    while (node[0] != kZdurEnd) {
        if (zdur_question(tree->strings[node[0]], tree->strings[node[1]], it)) {
            node += kZdurNodeBytes;
        } else {
            node = tree->nodes + static_cast<size_t>(read_u16(node + 2)) * kZdurNodeBytes;
        }
    }
    return read_i16(node + 2);
}

namespace {

// The phone's statistics record, or the first record.
const uint8_t *zdur_stat(const zdur_cart *tree, const char *name) {
    for (const uint8_t *r = tree->stats; r[0] != kZdurEnd; r += kZdurStatBytes) {
        const char *phone = tree->strings[r[0]];
        if (phone[0] == name[0] && std::strcmp(phone, name) == 0) return r;
    }
    return tree->stats;
}

}  // namespace

int32_t zdur_cart_predict(const zdur_cart *tree, const item *it) {
    const uint8_t *stat = zdur_stat(tree, path_string(it, "name"));
    int32_t z = zdur_cart_walk(tree, it);
    return read_i16(stat + 2) + zdur_scaled_offset(read_i16(stat + 4), z);
}

// A question slot made ready: its path; an operand slot: its number read
// both ways the questions read it.
struct zdur_question_ready {
    prepared_path path;
};
struct zdur_operand_ready {
    bool read;
    double number;  // strtod
    long integer;   // strtol, base 10
};
constexpr int kZdurSlots = 256;  // slot numbers are bytes
// An answer kept across walks: the item the question's steps led to, the
// question's feature name (as the first slot asking it) and the answer.
struct zdur_kept {
    const item *at;  // null: a free entry
    uint32_t name;   // kZdurPhoneKey: the entry keeps the item's phone index
    int32_t phone;
    const val *answer;
};
constexpr size_t kZdurKeptFirst = 512;   // entries of a new table, a power of two
constexpr uint32_t kZdurPhoneKey = 256;  // after every slot number
constexpr int32_t kZdurNotPhone = -2;    // a question's function answers no phone feature
struct zdur_prepared {
    const zdur_cart *tree;
    prepared_path name;
    zdur_question_ready *questions[kZdurSlots];
    zdur_operand_ready operands[kZdurSlots];
    // A walk asks some questions more than once (with other operands); each
    // is answered once per walk: nothing the answers read changes during a
    // walk. The answer of slot q holds for the walk numbered asked_in[q].
    const val *answers[kZdurSlots];
    uint32_t asked_in[kZdurSlots];
    uint32_t walk;  // the current walk's number, from 1
    // With answers kept across walks (zdur_prepared_new_for_segments): per
    // question slot, the first prepared slot of the same feature name and
    // whether its answers may be kept; the open-addressed table of kept
    // answers (null when none are kept), its size less one and its count.
    uint8_t name_of[kZdurSlots];
    bool keep[kZdurSlots];
    zdur_kept *kept;
    size_t kept_mask;
    size_t kept_count;
    // A question answered by one of the voice's phone feature functions
    // (unitsel/ffuncs.h, phone_feature) is answered here from the phone set
    // and the item's phone index, which is kept per item: the phone set's
    // feature name per slot (null: another function) and its index once
    // looked up; the utterance's feature functions and phone set.
    const char *phone_feature[kZdurSlots];
    int32_t phone_feature_index[kZdurSlots];
    const features *ffuncs;
    bool name_stored;  // no feature function is called "name"
    const phoneset *phones;
    // The question slots prepared so far, in the order first asked.
    uint8_t prepared[kZdurSlots];
    int prepared_count;
};

zdur_prepared *zdur_prepared_new(const zdur_cart *tree) {
    auto *p = static_cast<zdur_prepared *>(mem_alloc(1, sizeof(zdur_prepared)));
    p->tree = tree;
    path_prepare(&p->name, "name");
    return p;
}

namespace {

// True when every entry of the set is one of the voice's feature functions
// under its own name. The utterance's set is a copy of the voice's, newest
// (the table's last) first, so the table is read backwards alongside.
bool only_voice_functions(const features *ffuncs) {
    const feature_function_entry *table = voice_feature_functions();
    size_t n = 0;
    while (table[n].name != nullptr) ++n;
    size_t guess = n;
    for (const feature_entry *e = ffuncs != nullptr ? ffuncs->head : nullptr; e; e = e->next) {
        if (e->value == nullptr || e->value->type != VT_FFUNC || e->name == nullptr) return false;
        const ffunc fn = value_ffunc(e->value);
        auto same = [&](size_t k) {
            return table[k].fn == fn && std::strcmp(table[k].name, e->name) == 0;
        };
        if (guess > 0 && same(guess - 1)) {
            --guess;
            continue;
        }
        bool found = false;
        for (size_t k = 0; k < n && !found; ++k) found = same(k);
        if (!found) return false;
    }
    return true;
}

size_t kept_slot(const item *at, uint32_t name, size_t mask) {
    uint64_t h =
        (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(at)) ^ name) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 40) & mask;
}

// The entry of (at, name): the one holding its answer, or the free entry it
// goes into.
zdur_kept *kept_entry(zdur_kept *table, size_t mask, const item *at, uint32_t name) {
    for (size_t i = kept_slot(at, name, mask);; i = (i + 1) & mask) {
        zdur_kept *e = &table[i];
        if (e->at == nullptr || (e->at == at && e->name == name)) return e;
    }
}

void kept_grow(zdur_prepared *p) {
    const size_t size = (p->kept_mask + 1) * 2;
    auto *table =
        static_cast<zdur_kept *>(mem_alloc(static_cast<int64_t>(size), sizeof(zdur_kept)));
    for (size_t i = 0; i <= p->kept_mask; ++i) {
        const zdur_kept &e = p->kept[i];
        if (e.at != nullptr) *kept_entry(table, size - 1, e.at, e.name) = e;
    }
    mem_free(p->kept);
    p->kept = table;
    p->kept_mask = size - 1;
}

}  // namespace

zdur_prepared *zdur_prepared_new_for_segments(const zdur_cart *tree, const utterance *utt) {
    zdur_prepared *p = zdur_prepared_new(tree);
    if (utt != nullptr && only_voice_functions(utt->ffuncs)) {
        p->kept = static_cast<zdur_kept *>(
            mem_alloc(static_cast<int64_t>(kZdurKeptFirst), sizeof(zdur_kept)));
        p->kept_mask = kZdurKeptFirst - 1;
        p->ffuncs = utt->ffuncs;
        p->name_stored = featureset_get(utt->ffuncs, "name") == nullptr;
    }
    return p;
}

void zdur_prepared_delete(zdur_prepared *p) {
    if (!p) return;
    for (zdur_question_ready *q : p->questions) mem_free(q);
    mem_free(p->kept);
    mem_free(p);
}

namespace {

// A question slot's first asking: its path split, and, when answers are kept
// across walks, the slot that keys its feature name and whether the name's
// answers may be kept. Only "end" changes between the walks, and of the
// voice's functions only "segment_duration" reads it.
void prepare_question(zdur_prepared *p, uint8_t slot, const char *path) {
    zdur_question_ready *q =
        static_cast<zdur_question_ready *>(mem_alloc(1, sizeof(zdur_question_ready)));
    path_prepare(&q->path, path);
    p->questions[slot] = q;
    if (p->kept == nullptr) return;
    const char *name = prepared_path_name(&q->path);
    p->name_of[slot] = slot;
    for (int k = 0; k < p->prepared_count; ++k) {
        const uint8_t other = p->prepared[k];
        if (std::strcmp(prepared_path_name(&p->questions[other]->path), name) == 0) {
            p->name_of[slot] = p->name_of[other];
            break;
        }
    }
    p->prepared[p->prepared_count++] = slot;
    p->keep[slot] = std::strcmp(name, "end") != 0 && std::strcmp(name, "segment_duration") != 0;
    // The phone functions read the item's "name" path: the stored name, as
    // no voice function is called "name".
    const val *f = featureset_get(p->ffuncs, name);
    if (f != nullptr && p->name_stored) {
        const ffunc fn = value_ffunc(f);
        for (const feature_function_entry *e = voice_feature_functions(); e->name != nullptr; ++e)
            if (e->fn == fn && std::strcmp(e->name, name) == 0)
                p->phone_feature[slot] = e->phone_feature;
    }
    p->phone_feature_index[slot] = kZdurNotPhone;
}

// The phone index of the item's name in the utterance's phone set, kept per
// item; phone_feature_of's answer for it (unitsel/ffuncs.cpp).
val *phone_answer(zdur_prepared *p, uint8_t slot, item *at) {
    if (p->phones == nullptr) p->phones = item_phoneset(at);
    if (p->phone_feature_index[slot] == kZdurNotPhone)
        p->phone_feature_index[slot] = phoneset_feature_index(p->phones, p->phone_feature[slot]);
    zdur_kept *e = kept_entry(p->kept, p->kept_mask, at, kZdurPhoneKey);
    if (e->at == nullptr) {
        const val *name = item_feature(at, "name");
        e->phone = phoneset_phone_index(
            p->phones, value_as_string(name != nullptr ? name : path_default_value()));
        e->at = at;
        e->name = kZdurPhoneKey;
        const int32_t phone = e->phone;
        if (++p->kept_count * 2 > p->kept_mask + 1) kept_grow(p);
        return phone_feature_at(p->phones, phone, p->phone_feature_index[slot]);
    }
    return phone_feature_at(p->phones, e->phone, p->phone_feature_index[slot]);
}

// The answer of the question in the slot for the item, from the answers kept
// across walks when they hold it.
const val *answer_question(zdur_prepared *p, uint8_t slot, const item *it) {
    zdur_question_ready *q = p->questions[slot];
    if (p->kept == nullptr || !p->keep[slot]) return prepared_path_value(&q->path, it);
    item *at = prepared_path_item(&q->path, it);
    if (at == nullptr) return path_default_value();
    if (p->phone_feature[slot] != nullptr) return phone_answer(p, slot, at);
    const uint32_t name = p->name_of[slot];
    zdur_kept *e = kept_entry(p->kept, p->kept_mask, at, name);
    if (e->at != nullptr) return e->answer;
    const val *answer = prepared_path_answer(&q->path, at);
    e->at = at;
    e->name = name;
    e->answer = answer;
    if (++p->kept_count * 2 > p->kept_mask + 1) kept_grow(p);
    return answer;
}

bool zdur_question_prepared(zdur_prepared *p, uint8_t question_slot, uint8_t operand_slot,
                            const item *it) {
    const char *question = p->tree->strings[question_slot];
    if (p->questions[question_slot] == nullptr) prepare_question(p, question_slot, question + 1);
    if (p->asked_in[question_slot] != p->walk) {
        p->answers[question_slot] = answer_question(p, question_slot, it);
        p->asked_in[question_slot] = p->walk;
    }
    const val *v = p->answers[question_slot];
    zdur_operand_ready &o = p->operands[operand_slot];
    if (!o.read) {
        const char *operand = p->tree->strings[operand_slot];
        o.number = std::strtod(operand, nullptr);
        o.integer = std::strtol(operand, nullptr, 10);
        o.read = true;
    }
    switch (question[0]) {
        case '<':
            return static_cast<double>(value_as_float(v)) < o.number;
        case '>':
            return static_cast<double>(value_as_float(v)) > o.number;
        default:
            if (v->type == VT_INT) return v->v.i == o.integer;
            return std::strcmp(value_as_string(v), p->tree->strings[operand_slot]) == 0;
    }
}

}  // namespace

int16_t zdur_cart_walk_prepared(zdur_prepared *p, const item *it) {
    if (++p->walk == 0) {  // the numbers have wrapped: no answer is taken for a new one
        std::memset(p->asked_in, 0, sizeof p->asked_in);
        p->walk = 1;
    }
    const uint8_t *node = p->tree->nodes;
    while (node[0] != kZdurEnd) {
        if (zdur_question_prepared(p, node[0], node[1], it)) {
            node += kZdurNodeBytes;
        } else {
            node = p->tree->nodes + static_cast<size_t>(read_u16(node + 2)) * kZdurNodeBytes;
        }
    }
    return read_i16(node + 2);
}

int32_t zdur_cart_predict_prepared(zdur_prepared *p, const item *it) {
    const uint8_t *stat =
        zdur_stat(p->tree, value_as_string(prepared_path_value(&p->name, it)));
    int32_t z = zdur_cart_walk_prepared(p, it);
    return read_i16(stat + 2) + zdur_scaled_offset(read_i16(stat + 4), z);
}

bool zdur_cart_check(const zdur_cart *tree, size_t stats_bytes, size_t strings_bytes,
                     size_t nodes_bytes) {
    const size_t slots = strings_bytes / kZdurSlotBytes;
    const size_t nodes = nodes_bytes / kZdurNodeBytes;
    if (tree == nullptr || tree->stats == nullptr || tree->strings == nullptr ||
        tree->nodes == nullptr || nodes == 0) {
        return false;
    }
    for (size_t i = 0; i < slots; ++i) {
        if (std::memchr(tree->strings[i], '\0', kZdurSlotBytes) == nullptr) return false;
    }
    // Preorder: a question's "yes" child follows it and its "no" child comes
    // later, so every walk moves forward and ends when the indexes stay in
    // the array and the last node is a leaf.
    for (size_t i = 0; i < nodes; ++i) {
        const uint8_t *n = tree->nodes + i * kZdurNodeBytes;
        if (n[0] == kZdurEnd) continue;
        size_t no = read_u16(n + 2);
        if (n[0] >= slots || n[1] >= slots || no <= i + 1 || no >= nodes) return false;
        // A question needs an operator and a path.
        if (tree->strings[n[0]][0] == '\0') return false;
    }
    if (tree->nodes[(nodes - 1) * kZdurNodeBytes] != kZdurEnd) return false;
    for (size_t r = 0; r + kZdurStatBytes <= stats_bytes; r += kZdurStatBytes) {
        if (tree->stats[r] == kZdurEnd) return true;
        if (tree->stats[r] >= slots) return false;
    }
    return false;
}

val *zdur_cart_value(const zdur_cart *tree) {
    return make_typed_value(VT_ZDUR_CART, const_cast<zdur_cart *>(tree));
}

const zdur_cart *zdur_cart_of(const val *v) {
    return static_cast<const zdur_cart *>(value_zdur_cart(v));
}

val *cart_predict(const item *it, const cart *tree) {
    utterance *utt = item_utterance(it);
    features *asked = featureset_new_on_heap(utt != nullptr ? utt->heap : nullptr);
    const cart_node *node = tree->nodes;
    while (node->op != CART_LEAF) {
        const char *name = tree->feature_names[node->feature];
        val *v = featureset_get(asked, name);
        if (v == nullptr) {
            v = path_value(it, name);
            featureset_set(asked, name, v);
        }
        node = cart_question(*node, v) ? node + 1 : tree->nodes + node->no_child;
    }
    featureset_delete(asked);
    return node->value;
}

const dur_stat *dur_stats_find(const dur_stat *const *stats, const char *phone) {
    for (const dur_stat *const *e = stats; *e != nullptr; ++e) {
        if (std::strcmp((*e)->phone, phone) == 0) return *e;
    }
    return stats[0];
}

const cart *cart_of(const val *v) { return static_cast<const cart *>(value_cart(v)); }

const dur_stat *const *dur_stats_of(const val *v) {
    return static_cast<const dur_stat *const *>(value_dur_stats(v));
}

}  // namespace lumi
