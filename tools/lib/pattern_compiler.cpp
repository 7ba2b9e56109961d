// Pattern compiler: source text -> syntax tree -> node list.
//
// Node shapes produced (B = BRANCH, each B's operand is the node that
// follows its header):
//   a|b|c       B[a] -> B[b] -> B[c], every alternative and the last B
//               continuing at what follows
//   x* x+       STAR/PLUS with the simple node x as operand, when x is one
//               character test (ANY, ANYOF, ANYBUT, one-character EXACTLY)
//   x* (other)  B[x -> BACK -> first B] -> B[NOTHING] -> NOTHING -> ...
//   x+ (other)  x -> B[BACK -> x] -> B[NOTHING] -> NOTHING -> ...
//   x?          B[x -> NOTHING] -> B[NOTHING] -> NOTHING -> ...
// The trailing NOTHING keeps the last BRANCH of a repetition from pointing
// straight at a BRANCH that follows, which the executor would take for one
// more alternative.
#include "pattern_compiler.h"

#include <memory>

#include "lang/regex_exec.h"

using namespace lumi;

namespace {

// Declared early because a group's atom owns an alternation, which in turn holds sequences of
// pieces of atoms; the unique_ptr breaks the cycle and makes atoms move-only.
struct alternation;

enum class atom_kind { literal, any, set, not_set, group, bol, eol };

struct atom {
    atom_kind kind = atom_kind::literal;
    std::string text;                   // literal string, or the characters of a set
    int group = 0;                      // group number
    std::unique_ptr<alternation> body;  // group contents
};

struct piece {
    atom a;
    char repeat = 0;  // 0, '*', '+' or '?'
};

struct sequence {
    std::vector<piece> pieces;
};

struct alternation {
    std::vector<sequence> alternatives;
};

// Recursive descent over the source: alternation, sequence, atom, and back to alternation for a
// group. All levels share pos_, groups_ and error_, so one parser serves one parse() call. A level
// that fails leaves its message in error_ and the callers pass the failure up unchanged.
class parser {
   public:
    explicit parser(std::string_view s) : s_(s) {}

    bool parse(alternation *root, int *groups, std::string *error) {
        if (!parse_alternation(root, 0)) {
            *error = error_;
            return false;
        }
        if (pos_ != s_.size()) {  // only an unmatched ")" stops the top level early
            *error = "unmatched )";
            return false;
        }
        *groups = groups_;
        return true;
    }

   private:
    bool fail(const std::string &message) {
        error_ = message + " at offset " + std::to_string(pos_);
        return false;
    }
    bool at_end() const { return pos_ >= s_.size(); }
    char peek() const { return s_[pos_]; }

    bool parse_alternation(alternation *alt, int depth) {
        for (;;) {
            // Added before parsing, so an alternation has at least one alternative, which
            // emit_alternation relies on. The pointer into the vector holds because nested groups
            // append to their own alternation.
            alt->alternatives.emplace_back();
            if (!parse_sequence(&alt->alternatives.back(), depth)) return false;
            if (at_end() || peek() == ')') return true;
            ++pos_;  // '|'
        }
    }

    bool parse_sequence(sequence *seq, int depth) {
        // A ")" ends the sequence; at the top level parse() reports it.
        while (!at_end() && peek() != '|' && peek() != ')') {
            piece p;
            if (!parse_atom(&p.a, depth)) return false;
            if (!at_end() && (peek() == '*' || peek() == '+' || peek() == '?')) {
                p.repeat = peek();
                ++pos_;
                if (!at_end() && (peek() == '*' || peek() == '+' || peek() == '?')) {
                    return fail("nested repetition");
                }
            }
            // Runs of plain characters become one literal.
            if (p.repeat == 0 && p.a.kind == atom_kind::literal && !seq->pieces.empty() &&
                seq->pieces.back().repeat == 0 && seq->pieces.back().a.kind == atom_kind::literal) {
                // By now the operator has been read, so "abc*" keeps "ab" as one literal and "c*"
                // as a piece of its own; a repeated literal is therefore always one character.
                seq->pieces.back().a.text += p.a.text;
            } else {
                seq->pieces.push_back(std::move(p));
            }
        }
        return true;
    }

    bool parse_atom(atom *a, int depth) {
        const char c = peek();
        ++pos_;
        switch (c) {
            case '(': {
                if (groups_ == kMatchGroups - 1) return fail("more than 19 groups");
                a->kind = atom_kind::group;
                // Numbered at the opening parenthesis, before the body is parsed: in "(a(b))" the
                // outer group is 1 and the inner 2.
                a->group = ++groups_;
                a->body = std::make_unique<alternation>();
                if (!parse_alternation(a->body.get(), depth + 1)) return false;
                if (at_end()) return fail("unmatched (");
                ++pos_;  // ')'
                return true;
            }
            case '.':
                a->kind = atom_kind::any;
                return true;
            case '^':
                a->kind = atom_kind::bol;
                return true;
            case '$':
                a->kind = atom_kind::eol;
                return true;
            case '[':
                return parse_set(a);
            case '*':
            case '+':
            case '?':
                // Steps back so that the reported offset is that of the operator: 0 for "*a".
                --pos_;
                return fail("repetition follows nothing");
            case '\\':
                if (at_end()) return fail("trailing backslash");
                a->text.assign(1, peek());
                ++pos_;
                return true;
            default:
                a->text.assign(1, c);
                return true;
        }
    }

    static void add_char(std::string *set, unsigned char c) {
        if (set->find(static_cast<char>(c)) == std::string::npos)
            set->push_back(static_cast<char>(c));
    }

    bool parse_set(atom *a) {
        a->kind = atom_kind::set;
        if (!at_end() && peek() == '^') {
            a->kind = atom_kind::not_set;
            ++pos_;
        }
        bool first = true;
        for (;;) {
            if (at_end()) return fail("unmatched [");
            const unsigned char c = static_cast<unsigned char>(peek());
            if (c == ']' && !first) break;
            ++pos_;
            first = false;
            // A "-" just before the closing "]" makes no range: "[a-]" lists "a" and "-".
            if (pos_ + 1 < s_.size() && peek() == '-' && s_[pos_ + 1] != ']') {
                const unsigned char last = static_cast<unsigned char>(s_[pos_ + 1]);
                if (last < c) return fail("invalid range");
                // The counter is an int, since an unsigned char would wrap after 255 and never
                // pass a last of 255. "[a-c]" is stored as "abc".
                for (int x = c; x <= last; ++x) add_char(&a->text, static_cast<unsigned char>(x));
                pos_ += 2;
            } else {
                add_char(&a->text, c);
            }
        }
        ++pos_;  // ']'
        return true;
    }

    std::string_view s_;
    size_t pos_ = 0;
    int groups_ = 0;
    std::string error_;
};

bool can_be_empty(const alternation &alt);

bool can_be_empty(const atom &a) {
    switch (a.kind) {
        case atom_kind::bol:
        case atom_kind::eol:
            return true;
        case atom_kind::group:
            return can_be_empty(*a.body);
        default:
            return false;
    }
}

bool can_be_empty(const piece &p) {
    return p.repeat == '*' || p.repeat == '?' || can_be_empty(p.a);
}

// True as soon as one alternative has only pieces that can match nothing; an empty sequence
// qualifies too. In "(a?|b)" the first alternative does, so emit_piece refuses to put "*" or "+"
// on that group.
bool can_be_empty(const alternation &alt) {
    for (const sequence &seq : alt.alternatives) {
        bool empty = true;
        for (const piece &p : seq.pieces) empty = empty && can_be_empty(p);
        if (empty) return true;
    }
    return false;
}

bool is_simple(const atom &a) {
    return a.kind == atom_kind::any || a.kind == atom_kind::set || a.kind == atom_kind::not_set ||
           (a.kind == atom_kind::literal && a.text.size() == 1);
}

// A stretch of emitted nodes: where it starts and the nodes whose next
// pointer must lead to whatever follows it.
struct fragment {
    size_t start;
    std::vector<size_t> outs;
};

// Writes the tree as one byte list, using fragments whose open ends are linked once the next
// node's position is known. An error only clears ok_ and the walk goes on; emit_root tests the
// flag at the end and then hands out nothing. out_ is moved away on success, so an emitter serves
// one call.
class emitter {
   public:
    explicit emitter(std::string *error) : error_(error) { out_.push_back(kNodeListMagic); }

    bool emit_root(const alternation &root, std::vector<unsigned char> *nodes) {
        const fragment f = emit_alternation(root);
        const size_t end = node(OP_END);
        link_all(f.outs, end);
        if (!ok_) return false;
        *nodes = std::move(out_);
        return true;
    }

   private:
    // Appends a three-byte header, opcode and two offset bytes, and returns its position. The
    // offset stays 0 until link() fills it; the final OP_END keeps its 0.
    size_t node(int op) {
        const size_t at = out_.size();
        out_.push_back(static_cast<unsigned char>(op));
        out_.push_back(0);
        out_.push_back(0);
        return at;
    }

    void set_offset(size_t at, size_t offset) {
        // Zero is reserved for a header with no successor, and two bytes hold at most 65535. An
        // offset of 300 is stored as 1, 44.
        if (offset == 0 || offset > 0xFFFF) {
            ok_ = false;
            *error_ = "pattern too large";
            return;
        }
        out_[at + 1] = static_cast<unsigned char>(offset >> 8);
        out_[at + 2] = static_cast<unsigned char>(offset & 0xFF);
    }

    void link(size_t from, size_t to) {
        // Offsets are unsigned distances between headers, so the direction comes from the opcode:
        // only BACK leads to an earlier node.
        if (out_[from] == OP_BACK) {
            set_offset(from, from - to);
        } else {
            set_offset(from, to - from);
        }
    }

    void link_all(const std::vector<size_t> &outs, size_t to) {
        for (size_t at : outs) link(at, to);
    }

    void operand_text(const std::string &text) {
        out_.insert(out_.end(), text.begin(), text.end());
        out_.push_back(0);
    }

    // For "a|b" after the magic byte: BRANCH at 1, EXACTLY at 4, BRANCH at 9, EXACTLY at 12. The
    // first BRANCH gets offset 8; both EXACTLY nodes and the last BRANCH stay open, and with
    // OP_END at 17 they get 13, 5 and 8.
    fragment emit_alternation(const alternation &alt) {
        fragment f{out_.size(), {}};
        size_t previous = 0;
        for (size_t i = 0; i < alt.alternatives.size(); ++i) {
            const size_t branch = node(OP_BRANCH);
            if (i > 0) link(previous, branch);
            fragment body = emit_sequence(alt.alternatives[i]);
            f.outs.insert(f.outs.end(), body.outs.begin(), body.outs.end());
            previous = branch;
        }
        f.outs.push_back(previous);
        return f;
    }

    fragment emit_sequence(const sequence &seq) {
        if (seq.pieces.empty()) {
            const size_t nothing = node(OP_NOTHING);
            return {nothing, {nothing}};
        }
        fragment f = emit_piece(seq.pieces[0]);
        for (size_t i = 1; i < seq.pieces.size(); ++i) {
            fragment next = emit_piece(seq.pieces[i]);
            link_all(f.outs, next.start);
            f.outs = std::move(next.outs);
        }
        return f;
    }

    // The closing B[NOTHING] -> NOTHING of the complex repetitions.
    size_t emit_exit(size_t first_branch) {
        const size_t branch = node(OP_BRANCH);
        link(first_branch, branch);
        const size_t nothing = node(OP_NOTHING);
        link(branch, nothing);
        return nothing;
    }

    fragment emit_piece(const piece &p) {
        if (p.repeat == 0) return emit_atom(p.a);
        // A loop over something that can match nothing would never end.
        if (p.repeat != '?' && can_be_empty(p.a)) {
            ok_ = false;
            *error_ = "repetition of an item that can match the empty string";
            // There are no open ends here, so the callers can go on linking; emit_root drops the
            // list.
            return {out_.size(), {}};
        }
        if ((p.repeat == '*' || p.repeat == '+') && is_simple(p.a)) {
            const size_t repeat = node(p.repeat == '*' ? OP_STAR : OP_PLUS);
            emit_atom(p.a);  // the operand; its own next pointer stays 0
            return {repeat, {repeat}};
        }
        if (p.repeat == '*') {
            // The way back leads to the BRANCH and not to the body, so each round chooses anew
            // between another x and the exit.
            const size_t branch = node(OP_BRANCH);
            fragment body = emit_atom(p.a);
            const size_t back = node(OP_BACK);
            link_all(body.outs, back);
            link(back, branch);
            return {branch, {emit_exit(branch)}};
        }
        if (p.repeat == '+') {
            fragment body = emit_atom(p.a);
            // The body stands before the BRANCH, so it is matched once before there is a choice.
            // BACK must be emitted right after this header, since a BRANCH takes the following
            // node as its operand.
            const size_t branch = node(OP_BRANCH);
            link_all(body.outs, branch);
            const size_t back = node(OP_BACK);
            link(back, body.start);
            return {body.start, {emit_exit(branch)}};
        }
        const size_t branch = node(OP_BRANCH);  // '?'
        fragment body = emit_atom(p.a);
        const size_t nothing = emit_exit(branch);
        // Having matched x, this path jumps over the second BRANCH to the shared NOTHING, leaving
        // one open end.
        link_all(body.outs, nothing);
        return {branch, {nothing}};
    }

    fragment emit_atom(const atom &a) {
        switch (a.kind) {
            case atom_kind::literal: {
                const size_t at = node(OP_EXACTLY);
                operand_text(a.text);
                return {at, {at}};
            }
            case atom_kind::any: {
                const size_t at = node(OP_ANY);
                return {at, {at}};
            }
            case atom_kind::set:
            case atom_kind::not_set: {
                const size_t at = node(a.kind == atom_kind::set ? OP_ANYOF : OP_ANYBUT);
                operand_text(a.text);
                return {at, {at}};
            }
            case atom_kind::bol: {
                const size_t at = node(OP_BOL);
                return {at, {at}};
            }
            case atom_kind::eol: {
                const size_t at = node(OP_EOL);
                return {at, {at}};
            }
            case atom_kind::group:
                break;
        }
        // Only groups get here. The group number is part of the opcode, and the single CLOSE
        // gathers the ends of the alternatives, so the fragment has one open end whatever the
        // body.
        const size_t open = node(OP_OPEN + a.group);
        fragment body = emit_alternation(*a.body);
        link(open, body.start);
        const size_t close = node(OP_CLOSE + a.group);
        link_all(body.outs, close);
        return {open, {close}};
    }

    std::vector<unsigned char> out_;
    std::string *error_;
    bool ok_ = true;
};

}  // namespace

// Parses, then emits, working on a local result, so *out is untouched on failure; *error is set by
// whichever stage failed.
bool compile_pattern(std::string_view source, compiled_pattern *out, std::string *error) {
    // Literals and sets are stored with a zero terminator, so a zero inside would cut them short.
    if (source.find('\0') != std::string_view::npos) {
        *error = "zero byte in pattern";
        return false;
    }
    alternation root;
    int groups = 0;
    if (!parser(source).parse(&root, &groups, error)) return false;
    compiled_pattern result;
    result.groups = groups;
    if (!emitter(error).emit_root(root, &result.nodes)) return false;
    // A pattern of one alternative tells where a match can start.
    if (root.alternatives.size() == 1 && !root.alternatives[0].pieces.empty()) {
        // The repeat tests matter: "a?b" can start with "b", so first_char stays 0, while "ab*"
        // has the pieces "a" and "b*" and gives "a". With several alternatives both fields keep 0,
        // since one start need not hold for the others.
        const piece &first = root.alternatives[0].pieces[0];
        if (first.repeat == 0 && first.a.kind == atom_kind::bol) result.anchored = 1;
        if (first.repeat == 0 && first.a.kind == atom_kind::literal) {
            result.first_char = static_cast<uint8_t>(first.a.text[0]);
        }
    }
    *out = std::move(result);
    return true;
}
