// The node-list executor and the context-set matcher.
//
// The executor is a backtracking matcher. Rather than recursing at every
// choice point, it keeps its choice points on an explicit stack, so a long
// text with many loop iterations needs heap memory in proportion to the
// text but never deep native recursion. The results are those of the plain
// recursive reading of the node list: alternatives in order, repetitions
// greedy, and each group slot recording the position of the last OPEN or
// CLOSE passed on the successful path.
//
// Plain backtracking can take time exponential in the text (a pattern such
// as "(a|.)*b" on a text of a's tries every way of splitting it). Whether
// the rest of the list matches from a choice point depends only on the node
// and the input position, never on how the run got there, so once a run has
// spent a few steps per byte of text the try starts again remembering every
// (choice point, position) pair it has entered: a pair entered before has
// already failed, and is not explored again. Each choice point is then
// explored at most once per position, which bounds a run by the number of
// nodes times the length of the text. Texts that match or fail quickly (all
// the voice's own patterns on ordinary tokens) never pay for the memory.
#include "lang/regex_exec.h"

#include <cstring>

#include "core/val.h"

namespace lumi {

namespace {

[[noreturn]] void regexp_failure(const char *what) {
    print_message("regexp failure: %s\n", what);
    lumi_fatal();
}

inline const unsigned char *next_node(const unsigned char *node) {
    const int offset = (node[1] << 8) | node[2];
    if (offset == 0) return nullptr;
    return node[0] == OP_BACK ? node - offset : node + offset;
}

inline const unsigned char *operand(const unsigned char *node) { return node + kNodeHeaderSize; }

inline const char *operand_text(const unsigned char *node) {
    return reinterpret_cast<const char *>(node + kNodeHeaderSize);
}

inline bool is_group_open(int op) { return op > OP_OPEN && op < OP_OPEN + kMatchGroups; }
inline bool is_group_close(int op) { return op > OP_CLOSE && op < OP_CLOSE + kMatchGroups; }

// ASCII letters, digits and "_".
inline bool is_word_char(char ch) {
    const unsigned char c = static_cast<unsigned char>(ch);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// True if the text character is in the zero-terminated list (never for the
// terminating zero of the text).
inline bool in_list(const char *list, char c) {
    return c != '\0' && std::strchr(list, c) != nullptr;
}

// How many characters from `input` on the simple node matches in a row.
int64_t count_repeats(const unsigned char *node, const char *input) {
    const char *p = input;
    switch (node[0]) {
        case OP_ANY:
            return static_cast<int64_t>(std::strlen(input));
        case OP_EXACTLY: {
            const char *s = operand_text(node);
            if (s[0] == '\0' || s[1] != '\0') regexp_failure("internal foulup");
            while (*p == s[0]) ++p;
            break;
        }
        case OP_ANYOF:
            while (in_list(operand_text(node), *p)) ++p;
            break;
        case OP_ANYBUT: {
            const char *list = operand_text(node);
            while (*p != '\0' && std::strchr(list, *p) == nullptr) ++p;
            break;
        }
        default:
            regexp_failure("internal foulup");
    }
    return p - input;
}

// Whether the simple node matches the one character at p (never the end).
bool matches_one(const unsigned char *node, const char *p) {
    switch (node[0]) {
        case OP_ANY:
            return *p != '\0';
        case OP_EXACTLY: {
            const char *s = operand_text(node);
            if (s[0] == '\0' || s[1] != '\0') regexp_failure("internal foulup");
            return *p == s[0];
        }
        case OP_ANYOF:
            return in_list(operand_text(node), *p);
        case OP_ANYBUT:
            return *p != '\0' && std::strchr(operand_text(node), *p) == nullptr;
        default:
            regexp_failure("internal foulup");
    }
}

// The (node, input position) pairs a run has entered, as an open-addressing
// hash set on the heap (allocated on first use).
class state_set {
   public:
    state_set() = default;
    ~state_set() { mem_free(slots_); }
    state_set(const state_set &) = delete;
    state_set &operator=(const state_set &) = delete;

    // Enters the key (not 0); true if it had been entered before.
    bool test_and_set(uint64_t key) {
        if (2 * (size_ + 1) > capacity_) grow();
        uint64_t i = slot_of(key);
        while (slots_[i] != 0) {
            if (slots_[i] == key) return true;
            i = (i + 1) & (capacity_ - 1);
        }
        slots_[i] = key;
        ++size_;
        return false;
    }

   private:
    static constexpr uint64_t kFirstCapacity = 64;  // a power of two
    uint64_t slot_of(uint64_t key) const {
        return (key * 0x9E3779B97F4A7C15ull) >> 32 & (capacity_ - 1);
    }
    void grow() {
        uint64_t *old = slots_;
        const uint64_t old_capacity = capacity_;
        capacity_ = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
        slots_ =
            static_cast<uint64_t *>(mem_alloc(static_cast<int64_t>(capacity_), sizeof(uint64_t)));
        for (uint64_t j = 0; j < old_capacity; ++j) {
            if (old[j] == 0) continue;
            uint64_t i = slot_of(old[j]);
            while (slots_[i] != 0) i = (i + 1) & (capacity_ - 1);
            slots_[i] = old[j];
        }
        mem_free(old);
    }
    uint64_t *slots_ = nullptr;
    uint64_t capacity_ = 0;
    uint64_t size_ = 0;
};

// Steps a run may take before the execution starts remembering states: a
// fixed allowance, then this many per byte of text.
constexpr int64_t kFreeSteps = 1024;
constexpr int64_t kStepsPerByte = 32;

// What one execution shares between its tries: the node list, the text,
// the step allowance and, once it is used up, the states entered.
struct run_state {
    const unsigned char *list;
    const char *text;
    int64_t steps_left = kFreeSteps;
    bool allowance_grown = false;  // the per-byte allowance was added
    bool remember = false;         // states are being remembered
    uint64_t stride = 0;           // the text's length + 1, once remembering
    state_set entered;

    void start_remembering() {
        remember = true;
        stride = std::strlen(text) + 1;
    }
    // Enters the state (node, position); true if it had been entered before.
    bool enter(const unsigned char *node, const char *at) {
        return entered.test_and_set(static_cast<uint64_t>(node - list) * stride +
                                    static_cast<uint64_t>(at - text) + 1);
    }
};

// Counts a step of a run that does not remember states; false when the
// allowance is used up.
inline bool take_step(run_state *rs) {
    if (rs->remember || --rs->steps_left > 0) return true;
    if (!rs->allowance_grown) {
        rs->allowance_grown = true;
        rs->steps_left = kStepsPerByte * (static_cast<int64_t>(std::strlen(rs->text)) + 1);
        return true;
    }
    return false;
}

// The highest repetition count of a STAR/PLUS at `input` whose exit has not
// been entered yet, or a count below min when there is none. Marks the exits
// it passes: an exit already marked has had every exit after it, in the same
// run of matching characters, marked too.
int64_t unexplored_repeats(run_state *rs, const unsigned char *star, int min, const char *input) {
    const unsigned char *simple = operand(star);
    const char *q = input;
    if (min == 1) {
        if (!matches_one(simple, q)) return -1;
        ++q;
    }
    for (;;) {
        if (rs->enter(star, q)) return (q - input) - 1;
        if (!matches_one(simple, q)) return q - input;
        ++q;
    }
}

enum frame_kind : uint8_t { FRAME_GROUP, FRAME_BRANCH, FRAME_REPEAT };

// A choice point, or a group marker passed on the way.
struct frame {
    const unsigned char *node;  // the OPEN/CLOSE, the BRANCH being tried, the STAR/PLUS
    const char *save;           // input position at that node
    int64_t count;              // STAR/PLUS: the count being tried
    uint8_t kind;
    uint8_t min;     // STAR/PLUS: 0 or 1
    char next_char;  // STAR/PLUS: first character of a following EXACTLY, or 0
};

class frame_stack {
   public:
    frame_stack() : data_(inline_), size_(0), capacity_(kInline) {}
    ~frame_stack() {
        if (data_ != inline_) mem_free(data_);
    }
    frame_stack(const frame_stack &) = delete;
    frame_stack &operator=(const frame_stack &) = delete;

    void push(const frame &f) {
        if (size_ == capacity_) grow();
        data_[size_++] = f;
    }
    bool empty() const { return size_ == 0; }
    frame &top() { return data_[size_ - 1]; }
    void pop() { --size_; }
    int64_t size() const { return size_; }
    const frame &operator[](int64_t i) const { return data_[i]; }

   private:
    static constexpr int64_t kInline = 48;
    void grow() {
        const int64_t capacity = capacity_ * 2;
        if (data_ == inline_) {
            frame *heap = static_cast<frame *>(mem_alloc(capacity, sizeof(frame)));
            std::memcpy(heap, inline_, sizeof(inline_));
            data_ = heap;
        } else {
            data_ = static_cast<frame *>(mem_realloc(data_, capacity, sizeof(frame)));
        }
        capacity_ = capacity;
    }
    frame inline_[kInline];
    frame *data_;
    int64_t size_;
    int64_t capacity_;
};

// The largest count from `count` down to `min` whose following character
// suits the next EXACTLY node, or -1 if there is none.
inline int64_t usable_count(const char *save, int64_t count, int min, char next_char) {
    if (next_char != '\0') {
        while (count >= min && save[count] != next_char) --count;
    }
    return count >= min ? count : -1;
}

enum run_result { RUN_FAILED, RUN_MATCHED, RUN_OUT_OF_STEPS };

// Runs the node chain from `scan` with the input at `input`. On success
// fills the group slots (1-19) and stores the reached position in m->input.
// A run that does not remember states stops when its allowance is used up.
run_result run_chain(run_state *rs, const unsigned char *scan, const char *input, match_record *m) {
    frame_stack stack;
    for (;;) {
        // Forward: follow the chain until END or a failing node.
        bool failed = false;
        while (!failed) {
            if (scan == nullptr) regexp_failure("corrupted pointers");
            if (!take_step(rs)) return RUN_OUT_OF_STEPS;
            const int op = scan[0];
            const unsigned char *next = next_node(scan);
            switch (op) {
                case OP_END: {
                    m->input = input;
                    // The deepest OPEN/CLOSE of the successful path is the
                    // first to claim its slot.
                    for (int64_t i = stack.size() - 1; i >= 0; --i) {
                        const frame &f = stack[i];
                        if (f.kind != FRAME_GROUP) continue;
                        const int g = f.node[0];
                        const char **slot =
                            is_group_open(g) ? &m->start[g - OP_OPEN] : &m->end[g - OP_CLOSE];
                        if (*slot == nullptr) *slot = f.save;
                    }
                    return RUN_MATCHED;
                }
                case OP_BOL:
                    failed = input != m->text_start;
                    break;
                case OP_EOL:
                    failed = *input != '\0';
                    break;
                case OP_ANY:
                    if (*input == '\0') {
                        failed = true;
                    } else {
                        ++input;
                    }
                    break;
                case OP_ANYOF:
                    if (in_list(operand_text(scan), *input)) {
                        ++input;
                    } else {
                        failed = true;
                    }
                    break;
                case OP_ANYBUT:
                    if (*input != '\0' && std::strchr(operand_text(scan), *input) == nullptr) {
                        ++input;
                    } else {
                        failed = true;
                    }
                    break;
                case OP_EXACTLY: {
                    const char *s = operand_text(scan);
                    const size_t n = std::strlen(s);
                    if (n > 0 && (*s != *input || std::strncmp(s, input, n) != 0)) {
                        failed = true;
                    } else {
                        input += n;
                    }
                    break;
                }
                case OP_NOTHING:
                case OP_BACK:
                    break;
                case OP_WORDA:
                    failed =
                        !is_word_char(*input) || (input > m->text_start && is_word_char(input[-1]));
                    break;
                case OP_WORDZ:
                    failed = is_word_char(*input);
                    break;
                case OP_BRANCH:
                    // A BRANCH not followed by another one is the only choice.
                    if (next != nullptr && next[0] == OP_BRANCH) {
                        if (rs->remember && rs->enter(scan, input)) {
                            failed = true;
                            break;
                        }
                        stack.push(frame{scan, input, 0, FRAME_BRANCH, 0, 0});
                    }
                    next = operand(scan);
                    break;
                case OP_STAR:
                case OP_PLUS: {
                    const char next_char =
                        (next != nullptr && next[0] == OP_EXACTLY) ? operand_text(next)[0] : '\0';
                    const int min = op == OP_STAR ? 0 : 1;
                    const int64_t n = rs->remember ? unexplored_repeats(rs, scan, min, input)
                                                   : count_repeats(operand(scan), input);
                    const int64_t count = usable_count(input, n, min, next_char);
                    if (count < 0) {
                        failed = true;
                        break;
                    }
                    stack.push(frame{scan, input, count, FRAME_REPEAT, static_cast<uint8_t>(min),
                                     next_char});
                    input += count;
                    break;
                }
                default:
                    if (!is_group_open(op) && !is_group_close(op)) {
                        regexp_failure("memory corruption");
                    }
                    stack.push(frame{scan, input, 0, FRAME_GROUP, 0, 0});
                    break;
            }
            if (!failed) scan = next;
        }

        // Backward: resume at the most recent choice point with a choice left.
        bool resumed = false;
        while (!resumed && !stack.empty()) {
            if (!take_step(rs)) return RUN_OUT_OF_STEPS;
            frame &f = stack.top();
            if (f.kind == FRAME_BRANCH) {
                const unsigned char *alternative = next_node(f.node);
                if (alternative != nullptr && alternative[0] == OP_BRANCH) {
                    f.node = alternative;
                    input = f.save;
                    scan = operand(alternative);
                    resumed = true;
                    continue;
                }
            } else if (f.kind == FRAME_REPEAT) {
                const int64_t count = usable_count(f.save, f.count - 1, f.min, f.next_char);
                if (count >= 0) {
                    f.count = count;
                    input = f.save + count;
                    scan = next_node(f.node);
                    resumed = true;
                    continue;
                }
            }
            stack.pop();
        }
        if (!resumed) return RUN_FAILED;
    }
}

// One try at `at`: clears the groups, runs the list, sets group 0. A try
// that runs out of steps starts again, remembering states.
bool try_at(run_state *rs, const char *at, match_record *m) {
    run_result r;
    do {
        for (int i = 0; i < kMatchGroups; ++i) {
            m->start[i] = nullptr;
            m->end[i] = nullptr;
        }
        m->input = at;
        r = run_chain(rs, rs->list + 1, at, m);
        if (r == RUN_OUT_OF_STEPS) rs->start_remembering();
    } while (r == RUN_OUT_OF_STEPS);
    if (r != RUN_MATCHED) return false;
    m->start[0] = at;
    m->end[0] = m->input;
    return true;
}

bool contains_required(const pattern_record *pattern, const char *text) {
    const char *needle = pattern->required;
    const size_t n = pattern->required_length > 0 ? static_cast<size_t>(pattern->required_length)
                                                  : std::strlen(needle);
    if (n == 0) return true;
    for (const char *p = std::strchr(text, needle[0]); p != nullptr;
         p = std::strchr(p + 1, needle[0])) {
        if (std::strncmp(p, needle, n) == 0) return true;
    }
    return false;
}

bool execute(const pattern_record *pattern, const char *text, match_record *m, bool remember) {
    if (pattern == nullptr || text == nullptr) regexp_failure("NULL parameter");
    if (pattern->nodes == nullptr || pattern->nodes[0] != kNodeListMagic) {
        regexp_failure("corrupted program");
    }
    if (pattern->required != nullptr && !contains_required(pattern, text)) return false;
    m->text_start = text;
    // States entered in one try have failed for every later try as well.
    run_state rs;
    rs.list = pattern->nodes;
    rs.text = text;
    if (remember) rs.start_remembering();
    if (pattern->anchored) return try_at(&rs, text, m);
    if (pattern->first_char != 0) {
        const char first = static_cast<char>(pattern->first_char);
        for (const char *p = std::strchr(text, first); p != nullptr;
             p = std::strchr(p + 1, first)) {
            if (try_at(&rs, p, m)) return true;
        }
        return false;
    }
    const char *p = text;
    for (;;) {
        if (try_at(&rs, p, m)) return true;
        if (*p == '\0') return false;
        ++p;
    }
}

}  // namespace

int pattern_match(const pattern_record *pattern, const char *text) {
    if (pattern == nullptr) return 0;
    match_record m;
    return execute(pattern, text, &m, false) ? 1 : 0;
}

match_record *pattern_exec(const pattern_record *pattern, const char *text) {
    return pattern_exec_remembering(pattern, text, false);
}

match_record *pattern_exec_remembering(const pattern_record *pattern, const char *text,
                                       bool from_the_start) {
    match_record m;
    if (!execute(pattern, text, &m, from_the_start)) return nullptr;
    match_record *result = static_cast<match_record *>(mem_alloc(1, sizeof(match_record)));
    *result = m;
    return result;
}

void match_record_free(match_record *m) { mem_free(m); }

// ---- context sets ----------------------------------------------------------

namespace {

bool is_quantifier(context_set set) {
    return set[0] != nullptr && (std::strcmp(set[0], "*") == 0 || std::strcmp(set[0], "+") == 0) &&
           set[1] == nullptr;
}

bool is_star(context_set set) { return set[0][0] == '*'; }

int64_t context_size(const context_set *context) {
    int64_t k = 0;
    if (context == nullptr) return 0;
    while (context[k] != nullptr && context[k][0] != nullptr) ++k;
    return k;
}

bool ends_at(const char *text, int64_t end, const char *a, int64_t n) {
    return n <= end && std::memcmp(text + end - n, a, static_cast<size_t>(n)) == 0;
}

bool starts_at(const char *text, int64_t start, const char *a, int64_t n) {
    return std::strncmp(text + start, a, static_cast<size_t>(n)) == 0;
}

// Flags over the positions of a text, on the stack for short texts.
class position_flags {
   public:
    explicit position_flags(int64_t n) : data_(small_) {
        if (n > kSmall) {
            data_ = static_cast<unsigned char *>(mem_alloc(n, 1));
        } else {
            std::memset(small_, 0, sizeof(small_));
        }
    }
    ~position_flags() {
        if (data_ != small_) mem_free(data_);
    }
    position_flags(const position_flags &) = delete;
    position_flags &operator=(const position_flags &) = delete;
    unsigned char &operator[](int64_t i) { return data_[i]; }

   private:
    static constexpr int64_t kSmall = 256;
    unsigned char small_[kSmall];
    unsigned char *data_;
};

bool left_match(const context_set *c, int64_t k, const char *text, int64_t end);

// One or more repetitions of set c[j-1] end at `end`, and the sets before it
// match before the repetitions. Positions are visited from `end` downwards;
// reach[p] says that some repetitions span text[p, end).
bool left_repeat(const context_set *c, int64_t j, const char *text, int64_t end) {
    const context_set set = c[j - 1];
    position_flags reach(end + 1);
    for (int64_t p = end; p >= 0; --p) {
        if (p != end) {
            if (!reach[p]) continue;
            if (left_match(c, j - 1, text, p)) return true;
        }
        for (const char *const *a = set; *a != nullptr; ++a) {
            const int64_t n = static_cast<int64_t>(std::strlen(*a));
            if (n == 0) {
                if (p == end && left_match(c, j - 1, text, end)) return true;
            } else if (ends_at(text, p, *a, n)) {
                reach[p - n] = 1;
            }
        }
    }
    return false;
}

// The first k sets of c match the text ending at `end`.
bool left_match(const context_set *c, int64_t k, const char *text, int64_t end) {
    if (k <= 0) return true;
    const context_set last = c[k - 1];
    if (is_quantifier(last)) {
        // A quantifier with no set of its own before it repeats nothing.
        if (k == 1 || is_quantifier(c[k - 2])) return left_match(c, k - 1, text, end);
        if (is_star(last) && left_match(c, k - 2, text, end)) return true;
        return left_repeat(c, k - 1, text, end);
    }
    for (const char *const *a = last; *a != nullptr; ++a) {
        const int64_t n = static_cast<int64_t>(std::strlen(*a));
        if (ends_at(text, end, *a, n) && left_match(c, k - 1, text, end - n)) return true;
    }
    return false;
}

bool right_match(const context_set *c, int64_t i, int64_t k, const char *text, int64_t start);

// One or more repetitions of set c[i] start at `start`, and the sets after
// its quantifier match after them. reach[p - start] says that some
// repetitions span text[start, p).
bool right_repeat(const context_set *c, int64_t i, int64_t k, const char *text, int64_t start) {
    const context_set set = c[i];
    const int64_t length = static_cast<int64_t>(std::strlen(text + start));
    position_flags reach(length + 1);
    for (int64_t p = start; p <= start + length; ++p) {
        if (p != start) {
            if (!reach[p - start]) continue;
            if (right_match(c, i + 2, k, text, p)) return true;
        }
        for (const char *const *a = set; *a != nullptr; ++a) {
            const int64_t n = static_cast<int64_t>(std::strlen(*a));
            if (n == 0) {
                if (p == start && right_match(c, i + 2, k, text, start)) return true;
            } else if (starts_at(text, p, *a, n)) {
                reach[p + n - start] = 1;
            }
        }
    }
    return false;
}

// Sets c[i] ... c[k-1] match the text from `start` on.
bool right_match(const context_set *c, int64_t i, int64_t k, const char *text, int64_t start) {
    if (i >= k) return true;
    const context_set set = c[i];
    // A quantifier not following a set of its own repeats nothing.
    if (is_quantifier(set)) return right_match(c, i + 1, k, text, start);
    if (i + 1 < k && is_quantifier(c[i + 1])) {
        if (is_star(c[i + 1]) && right_match(c, i + 2, k, text, start)) return true;
        return right_repeat(c, i, k, text, start);
    }
    for (const char *const *a = set; *a != nullptr; ++a) {
        const int64_t n = static_cast<int64_t>(std::strlen(*a));
        if (starts_at(text, start, *a, n) && right_match(c, i + 1, k, text, start + n)) return true;
    }
    return false;
}

}  // namespace

bool context_match_left(const context_set *context, const char *text, int64_t end) {
    const int64_t k = context_size(context);
    if (k == 0) return true;
    if (text == nullptr) text = "";
    if (end < 0) end = 0;
    return left_match(context, k, text, end);
}

bool context_match_right(const context_set *context, const char *text, int64_t start) {
    const int64_t k = context_size(context);
    if (k == 0) return true;
    if (text == nullptr) text = "";
    if (start < 0) start = 0;
    return right_match(context, 0, k, text, start);
}

}  // namespace lumi
