// Values: construction, hold counts, readers, typed accessors, comparison,
// lists and the delete operations of the value type table.
#include "core/val.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/payload_deletes.h"
#include "lumi/voxdb.h"
#include "lumi/unitsel.h"

using namespace lumi;

namespace {

// Only reads the list; the caller still owns it and must release it. This allows the same list to
// be checked repeatedly while it is being built up.
std::vector<std::string> strings_of(const val *list) {
    std::vector<std::string> out;
    for (const val *l = list; l; l = list_tail(l)) out.push_back(value_as_string(list_head(l)));
    return out;
}

// Unassigned codes such as 13, 33 and 39, the even code 2 and the negative -1 give an empty name
// and not a null pointer, so the result can be printed without a check.
TEST(ValueTypeTable, NamesAndCodes) {
    struct {
        int code;
        const char *name;
    } rows[] = {{VT_INT, "int"},
                {VT_FLOAT, "float"},
                {VT_STRING, "string"},
                {VT_UTTERANCE, "utterance"},
                {VT_TRACK, "track"},
                {13, ""},
                {VT_FFUNC, "ffunc"},
                {VT_ITEM, "item"},
                {VT_DIPHONEDB, "diphonedb"},
                {33, ""},
                {VT_WAVESYNTH, "wavesynth"},
                {39, ""},
                {VT_USERDATA, "userdata"},
                {VT_FEATURES, "features"},
                {VT_STRING_TOKENIZER_NEW_FUNC, "string_tokenizer_new_func"},
                {VT_JOIN_COST_FUNC, "join_cost_func"},
                {61, ""},
                {2, ""},
                {-1, ""}};
    for (const auto &r : rows) EXPECT_STREQ(value_type_name(r.code), r.name) << r.code;
}

// New values start with a count of 0, and a single release is then enough to delete them. A null
// text is kept as a null payload and does not become an empty string.
TEST(Values, ConstructionStartsUnheld) {
    val *i = make_int_value(-7);
    val *f = make_float_value(2.5f);
    val *s = make_string_value("abc");
    val *n = make_string_value(nullptr);
    int payload = 0;
    // The payload is a local variable. That works because releasing a userdata value leaves its
    // payload alone.
    val *u = make_typed_value(VT_USERDATA, &payload);
    for (val *v : {i, f, s, n, u}) {
        EXPECT_EQ(v->hold, 0);
        EXPECT_FALSE(value_is_cell(v));
    }
    EXPECT_EQ(i->type, VT_INT);
    EXPECT_EQ(i->v.i, -7);
    EXPECT_EQ(f->v.f, 2.5f);
    EXPECT_STREQ(s->v.s, "abc");
    EXPECT_EQ(n->v.s, nullptr);
    EXPECT_EQ(value_userdata(u), &payload);
    for (val *v : {i, f, s, n, u}) value_release(v);
}

// The two ways to make a text value differ in ownership. One copies, so the caller keeps its text;
// the other takes the pointer itself, so the text must come from the library's allocator and must
// not be freed by the caller.
TEST(Values, StringIsCopiedAdoptIsTaken) {
    char text[] = "orð";
    val *s = make_string_value(text);
    EXPECT_NE(s->v.s, text);
    char *owned = string_copy("taken");
    val *a = adopt_string_value(owned);
    EXPECT_EQ(a->v.s, owned);
    value_release(s);
    value_release(a);  // frees the adopted text (checked by the leak checker)
}

// Covers counted values first and then constants, whose count of -1 is never changed.
TEST(Values, HoldAndRelease) {
    // Releasing a fresh value deletes it; a held one only loses a hold.
    val *v = make_int_value(1);
    EXPECT_EQ(value_hold(v), v);
    value_hold(v);
    EXPECT_EQ(v->hold, 2);
    value_release(v);
    EXPECT_EQ(v->hold, 1);
    value_release(v);  // deleted here

    // This value lives on the stack, so a release that deleted it would free memory that was never
    // allocated. The count of -1 prevents that, even when releases outnumber holds.
    val constant = {VT_STRING, -1, {}};
    constant.v.s = const_cast<char *>("0");
    for (int k = 0; k < 5; k++) {
        value_hold(&constant);
        value_release(&constant);
    }
    value_release(&constant);
    EXPECT_EQ(constant.hold, -1);
    value_release(nullptr);
    EXPECT_EQ(value_hold(nullptr), nullptr);
}

// The count is a 16-bit number. One more hold at its maximum must not wrap to a large negative
// count or come back round to 0; the value turns into a constant and stays that way.
TEST(Values, HoldCountNeverWrapsIntoDeletion) {
    val *v = make_int_value(3);
    v->hold = INT16_MAX;
    value_hold(v);
    EXPECT_EQ(v->hold, -1);  // became a constant: never deleted while held
    // As a constant the value would never be freed, so the test sets the count back by hand to let
    // the release delete it.
    v->hold = 0;
    value_release(v);
}

TEST(Values, NumberReaders) {
    // Reading stops at the first character that does not fit. "1e3x" is 1 as an integer, which
    // stops at the "e", but 1000 as a float. An incomplete exponent as in "2.5e" is ignored,
    // "0x10" stops behind the 0, and "inf" and "nan" do not count as numbers. Integers beyond 32
    // bits are clamped to the nearest limit.
    struct {
        const char *text;
        int32_t as_int;
        float as_float;
    } rows[] = {
        {"12abc", 12, 12.0f},
        {"abc", 0, 0.0f},
        {"  -42", -42, -42.0f},
        {"+7", 7, 7.0f},
        {"3.75", 3, 3.75f},
        {".5", 0, 0.5f},
        {"1e3x", 1, 1000.0f},
        {"2.5e", 2, 2.5f},
        {"", 0, 0.0f},
        {"-", 0, 0.0f},
        {"0x10", 0, 0.0f},
        {"inf", 0, 0.0f},
        {"nan", 0, 0.0f},
        {"99999999999", INT32_MAX, 99999999999.0f},
        {"-99999999999", INT32_MIN, -99999999999.0f},
    };
    for (const auto &r : rows) {
        val *s = make_string_value(r.text);
        EXPECT_EQ(value_as_int(s), r.as_int) << r.text;
        // Allows a few units in the last place, since the conversion from decimal text may round
        // differently from the compiler's literal.
        EXPECT_FLOAT_EQ(value_as_float(s), r.as_float) << r.text;
        value_release(s);
    }
    // Conversion cuts towards zero, so -2.9 gives -2 and not -3. Values outside the 32-bit range
    // are clamped; a plain cast of 1e20 would be undefined.
    struct {
        float f;
        int32_t i;
    } floats[] = {{2.9f, 2}, {-2.9f, -2}, {0.0f, 0}, {1e20f, INT32_MAX}, {-1e20f, INT32_MIN}};
    for (const auto &r : floats) {
        val *f = make_float_value(r.f);
        EXPECT_EQ(value_as_int(f), r.i) << r.f;
        EXPECT_EQ(value_as_float(f), r.f);
        value_release(f);
    }
    val *i = make_int_value(-5);
    EXPECT_EQ(value_as_float(i), -5.0f);
    EXPECT_EQ(value_as_int(i), -5);
    value_release(i);
}

// In a locale with a decimal comma the standard strtod stops at the point, and "1.5" would read as
// 1. Voice data is written with points, so the readers must not follow the locale.
TEST(Values, NumberReadersIgnoreTheLocale) {
    const char *old = setlocale(LC_NUMERIC, nullptr);
    // The name is copied at once, because later calls of setlocale may overwrite the string it
    // returned. It is needed to restore the locale for the tests that follow.
    std::string saved = old ? old : "C";
    // A locale with a decimal comma, when the system has one.
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") || setlocale(LC_NUMERIC, "is_IS.UTF-8")) {
        val *s = make_string_value("1.5");
        EXPECT_EQ(value_as_float(s), 1.5f);
        value_release(s);
    }
    setlocale(LC_NUMERIC, saved.c_str());
}

// The counterpart for other types is in the death test below: asking an integer for its text ends
// the process and does not convert it.
TEST(Values, StringReaderReturnsTextOnly) {
    val *s = make_string_value("x");
    EXPECT_STREQ(value_as_string(s), "x");
    value_release(s);
}

using ValuesDeathTest = ::testing::Test;

// The exits happen in child processes, so the three values remain valid here and are released at
// the end. No text may appear on the error output, except for the refused type code.
TEST(ValuesDeathTest, ReadersEndTheProcessWithoutMessage) {
    val *i = make_int_value(2);
    int x = 0;
    val *u = make_typed_value(VT_USERDATA, &x);
    // A list cell is neither a number nor a text, so the number readers must refuse it as they
    // refuse userdata.
    val *cell = list_cons(make_int_value(1), nullptr);
    EXPECT_EXIT(value_as_string(i), ::testing::ExitedWithCode(255), "^$");
    EXPECT_EXIT(value_as_int(nullptr), ::testing::ExitedWithCode(255), "^$");
    EXPECT_EXIT(value_as_int(u), ::testing::ExitedWithCode(255), "^$");
    EXPECT_EXIT(value_as_float(u), ::testing::ExitedWithCode(255), "^$");
    EXPECT_EXIT(value_as_int(cell), ::testing::ExitedWithCode(255), "^$");
    // Code 8 is even. Odd codes are required of every value made this way, so the check sits in
    // the constructor and a bad code never reaches a release.
    EXPECT_EXIT(make_typed_value(8, nullptr), ::testing::ExitedWithCode(255),
                "fatal: a value type code must be odd and positive");
    value_release(i);
    value_release(u);
    value_release(cell);
}

// The message gives the wanted type by name and the actual one by number: 1 for an integer, 41 for
// userdata, and -1 when there is no value at all.
TEST(ValuesDeathTest, TypedAccessorsPrintTheMessage) {
    val *i = make_int_value(2);
    int x = 0;
    val *u = make_typed_value(VT_USERDATA, &x);
    EXPECT_EXIT(value_item(i), ::testing::ExitedWithCode(255),
                "^VAL: tried to access item in 1 type val\n$");
    EXPECT_EXIT(value_relation(nullptr), ::testing::ExitedWithCode(255),
                "VAL: tried to access relation in -1 type val");
    EXPECT_EXIT(value_ffunc(u), ::testing::ExitedWithCode(255),
                "VAL: tried to access ffunc in 41 type val");
    EXPECT_EXIT(value_phoneset(u), ::testing::ExitedWithCode(255),
                "VAL: tried to access phoneset in 41 type val");
    EXPECT_EXIT(value_userdata(i), ::testing::ExitedWithCode(255),
                "VAL: tried to access userdata in 1 type val");
    EXPECT_EXIT(value_join_cost_func(i), ::testing::ExitedWithCode(255),
                "VAL: tried to access join_cost_func in 1 type val");
    value_release(i);
    value_release(u);
}

// Goes through the accessors that return an untyped pointer, so one table of function pointers can
// hold them all. Each must give back the address that was stored, unchanged.
TEST(Values, TypedAccessorsReturnThePayload) {
    int x = 0;
    struct {
        int code;
        void *(*get)(const val *);
    } rows[] = {{VT_DIPHONEDB, value_diphonedb}, {VT_USERDATA, value_userdata},
                {VT_ZDUR_CART, value_zdur_cart}, {VT_CART, value_cart},
                {VT_DUR_STATS, value_dur_stats}, {VT_JOIN_COST_FUNC, value_join_cost_func},
                {VT_PHONESET, value_phoneset}};
    for (const auto &r : rows) {
        val *v = make_typed_value(r.code, &x);
        EXPECT_EQ(r.get(v), &x) << r.code;
        // The payload is a local variable and must not reach a delete operation. Clearing it first
        // makes the release free the value record alone.
        v->v.p = nullptr;  // a diphonedb payload would be closed on release
        value_release(v);
    }
}

// Text and numbers compare by number, so "2.0" equals 2, while 3 and 3.5 differ because nothing is
// cut to an integer. Two texts compare as text. Other types need the same type code and the same
// pointer, and lists need equal elements and equal length.
TEST(Values, Equality) {
    int x = 0, y = 0;
    struct {
        val *a;
        val *b;
        int equal;
    } rows[] = {
        {make_string_value("2.0"), make_int_value(2), 1},
        {make_string_value("1"), make_float_value(1.0f), 1},
        {make_string_value("a"), make_typed_value(VT_USERDATA, &x), 0},
        {make_string_value("a"), make_string_value("a"), 1},
        {make_string_value("a"), make_string_value("b"), 0},
        {make_int_value(3), make_int_value(3), 1},
        {make_int_value(3), make_float_value(3.5f), 0},
        {make_float_value(0.5f), make_float_value(0.5f), 1},
        {make_typed_value(VT_USERDATA, &x), make_typed_value(VT_USERDATA, &x), 1},
        {make_typed_value(VT_USERDATA, &x), make_typed_value(VT_USERDATA, &y), 0},
        {make_typed_value(VT_USERDATA, &x), make_typed_value(VT_ITEM, &x), 0},
        {make_string_value(nullptr), make_string_value(nullptr), 1},
        {make_string_value(nullptr), make_string_value("a"), 0},
        {list_cons(make_int_value(1), nullptr), list_cons(make_string_value("1"), nullptr), 1},
        {list_cons(make_int_value(1), nullptr),
         list_cons(make_int_value(1), list_cons(make_int_value(2), nullptr)), 0},
        {list_cons(make_int_value(1), nullptr), make_int_value(1), 0},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(value_equal(r.a, r.b), r.equal);
        // Equality must not depend on the order of its arguments, so each row is tried both ways,
        // and each value also against itself and against null.
        EXPECT_EQ(value_equal(r.b, r.a), r.equal);
        EXPECT_EQ(value_equal(r.a, r.a), 1);
        EXPECT_EQ(value_equal(r.a, nullptr), 0);
        value_release(r.a);
        value_release(r.b);
    }
    // Two nulls are equal, whereas a null text inside a value is still a value and differs from
    // null.
    EXPECT_EQ(value_equal(nullptr, nullptr), 1);
}

// The three values have three different types and are ordered by number: 1, then "1.5" read as
// 1.5, then 2.0. Equal values are neither less nor greater.
TEST(Values, Ordering) {
    val *one = make_int_value(1);
    val *half = make_string_value("1.5");
    val *two = make_float_value(2.0f);
    EXPECT_TRUE(value_less(one, half));
    EXPECT_TRUE(value_less(half, two));
    EXPECT_FALSE(value_less(two, one));
    EXPECT_TRUE(value_greater(two, one));
    EXPECT_FALSE(value_greater(one, one));
    int x;
    // Only the address of x is used, so it needs no initial value.
    val *u = make_typed_value(VT_USERDATA, &x);
    EXPECT_EXIT(value_less(one, u), ::testing::ExitedWithCode(255),
                "fatal: value_less of a value that is not a number or text");
    // A null counts as not comparable and ends the process too; the message names the comparison
    // that was asked for.
    EXPECT_EXIT(value_greater(nullptr, one), ::testing::ExitedWithCode(255),
                "fatal: value_greater of a value that is not a number or text");
    for (val *v : {one, half, two, u}) value_release(v);
}

// ---- lists ------------------------------------------------------------------------

TEST(Lists, ConsHoldsHeadsAndReleaseFreesTheChain) {
    val *shared = make_int_value(9);
    // Raises the count to 1, so that the head survives the release of the list and its count can
    // still be read afterwards. The cell adds the second hold.
    value_hold(shared);  // the test's own hold
    val *l = list_cons(shared, list_cons(make_string_value("b"), nullptr));
    EXPECT_TRUE(value_is_cell(l));
    EXPECT_EQ(shared->hold, 2);
    EXPECT_EQ(list_length(l), 2);
    value_hold(l);  // does nothing to a cell
    value_release(l);
    EXPECT_EQ(shared->hold, 1);
    value_release(shared);
}

// A release that called itself for each tail would need a stack frame per cell and could run out
// of stack with 200000 of them. The chain must therefore be freed in a loop.
TEST(Lists, LongListsReleaseWithoutDeepRecursion) {
    val *l = nullptr;
    for (int k = 0; k < 200000; k++) l = list_cons(make_int_value(k), l);
    EXPECT_EQ(list_length(l), 200000);
    value_release(l);
}

// Replacing a head moves the cell's hold from the old value to the new one, but does not delete
// the old value even when its count reaches 0. That duty stays with the caller.
TEST(Lists, SetHeadAndTailMoveHolds) {
    val *a = make_int_value(1);
    val *b = make_int_value(2);
    val *l = list_cons(a, nullptr);
    EXPECT_EQ(a->hold, 1);
    EXPECT_EQ(list_set_head(l, b), l);
    EXPECT_EQ(a->hold, 0);  // not deleted: the caller releases it
    EXPECT_EQ(b->hold, 1);
    value_release(a);
    // The hold on b is dropped and taken again. Its count passes through 0 on the way if the old
    // head is let go first, which is harmless only because this operation does not delete.
    list_set_head(l, b);  // the same value again survives
    EXPECT_EQ(b->hold, 1);
    EXPECT_EQ(list_head(l), b);
    val *rest = list_cons(make_int_value(3), nullptr);
    // The cell had no tail before, so nothing is lost here. The new tail now belongs to the list
    // and is freed together with it.
    list_set_tail(l, rest);
    EXPECT_EQ(list_tail(l), rest);
    EXPECT_EQ(list_length(l), 2);
    value_release(l);
}

// Reverse, append and concat relink the existing cells and make no copies. The names m, n and o
// end up inside one chain, which is why a single release at the end frees everything.
TEST(Lists, ReverseAppendConcatMember) {
    val *l = split_string("a b c", " ");
    l = list_reverse(l);
    EXPECT_EQ(strings_of(l), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(list_reverse(nullptr), nullptr);
    val *m = split_string("d e", " ");
    // Appending to an empty list returns the second list itself, so callers must go on with the
    // returned pointer.
    EXPECT_EQ(list_append(nullptr, m), m);
    l = list_append(l, m);
    EXPECT_EQ(strings_of(l), (std::vector<std::string>{"c", "b", "a", "d", "e"}));
    val *n = split_string("f", " ");
    val *o = split_string("g h", " ");
    // Null arguments stand for empty lists and are skipped, so null cannot mark the end; LIST_END
    // does. The result is the first list that is not empty, here l.
    val *all = list_concat(nullptr, l, nullptr, n, o, LIST_END);
    EXPECT_EQ(all, l);
    EXPECT_EQ(strings_of(all), (std::vector<std::string>{"c", "b", "a", "d", "e", "f", "g", "h"}));
    EXPECT_EQ(list_concat(nullptr, nullptr, LIST_END), nullptr);
    val *probe = make_string_value("g");
    val *number = make_int_value(7);
    // The probe is a separate value with the same text as an element, so membership goes by
    // equality and not by identity.
    EXPECT_EQ(list_member(all, probe), 1);
    EXPECT_EQ(list_member(all, number), 0);
    EXPECT_EQ(list_member(nullptr, probe), 0);
    value_release(probe);
    value_release(number);
    value_release(all);
}

// List operations check each cell they step on. The dotted list starts well and fails at its
// second step, which covers the check inside the loops as well as the one at the start.
TEST(ListsDeathTest, MalformedListsEndTheProcess) {
    const char *kNotACell = "fatal: a list operation on a value that is not a list cell";
    val *v = make_int_value(1);
    // A value where the tail should be a cell.
    val *dotted = list_cons(make_int_value(0), v);
    EXPECT_EXIT(list_head(nullptr), ::testing::ExitedWithCode(255), kNotACell);
    EXPECT_EXIT(list_tail(v), ::testing::ExitedWithCode(255), kNotACell);
    EXPECT_EXIT(list_set_head(v, nullptr), ::testing::ExitedWithCode(255), kNotACell);
    EXPECT_EXIT(list_set_tail(nullptr, nullptr), ::testing::ExitedWithCode(255), kNotACell);
    EXPECT_EXIT(list_length(dotted), ::testing::ExitedWithCode(255), kNotACell);
    // The only head is 0 and v is 1, so the search finds no match and goes on to the tail, where
    // it meets v itself in a place that needs a cell.
    EXPECT_EXIT(list_member(dotted, v), ::testing::ExitedWithCode(255), kNotACell);
    EXPECT_EXIT(list_append(dotted, nullptr), ::testing::ExitedWithCode(255), kNotACell);
    // A tail that is not a cell is held just as a head is, so the count is 1. The exits above
    // happened in child processes and left it unchanged.
    EXPECT_EQ(v->hold, 1);
    value_release(dotted);  // releases the tail value as well
}

// ---- delete operations of the type table -------------------------------------------

TEST(ValueDeletes, OwnedPayloadsGoWithTheValue) {
    // The leak checker verifies that everything below is freed.
    wave *w = static_cast<wave *>(mem_alloc(1, sizeof(wave)));
    w->num_samples = 100;
    // The samples are a separate block from the allocator. Deleting the wave has to free both the
    // block and the record.
    w->samples = static_cast<int16_t *>(mem_alloc(100, sizeof(int16_t)));
    value_release(make_typed_value(VT_WAVE, w));

    audiotag *tag = static_cast<audiotag *>(mem_alloc(1, sizeof(audiotag)));
    // The tag owns its data in the same way, as a second block beside the record.
    tag->data = mem_alloc(10, 1);
    value_release(make_typed_value(VT_AUDIOTAG, tag));

    features *set = featureset_new();
    // The set holds a value of its own, so deleting it must release its entries and not just the
    // set.
    featureset_set_string(set, "name", "x");
    value_release(make_typed_value(VT_FEATURES, set));

    // Payloads of the plain rows belong to somebody else and survive.
    int x = 5;
    // The payload is a variable on the stack, so a delete operation that tried to free it would be
    // an invalid free and not just a wrong count.
    for (int code :
         {VT_UTTFUNC, VT_FFUNC, VT_RELATION, VT_ITEM, VT_CART, VT_PHONESET, VT_LEXICON,
          VT_DUR_STATS, VT_USERDATA, VT_ITEMFUNC, VT_PHONEFUNC, VT_XSAMPAFUNC, VT_ALLWORDPOSFUNC,
          VT_ZDUR_CART, VT_VALFUNC, VT_STRING_TOKENIZER_NEW_FUNC, VT_JOIN_COST_FUNC})
        value_release(make_typed_value(code, &x));
    EXPECT_EQ(x, 5);
    // A value of an owning type may carry a null payload; the release then frees the value record
    // alone.
    value_release(make_typed_value(VT_WAVE, nullptr));
    value_release(make_typed_value(VT_WAVESYNTH, nullptr));
    value_release(make_typed_value(VT_AUDIOTAG, nullptr));
}

// Counts the calls of count_free. The count must be exactly 1 after a release, which rules out
// both a forgotten call and a second one.
int g_freed_contexts = 0;
// Stands in for the free function of an audio coding. It frees what the decoder put into the
// context and leaves the context record itself to the caller.
void count_free(unit_audio_context *ctx) {
    g_freed_contexts++;
    mem_free(ctx->state);  // the decoder state the context owned
}

// Builds a record with each kind of thing it can own and deletes it through its value. The test
// relies on mem_alloc handing out zeroed memory, since the buffer of node 1 and the start of the
// buffer list are read without being set.
TEST(ValueDeletes, SynthesisStateRecordFreesEverythingItOwns) {
    wavesynth *ws = static_cast<wavesynth *>(mem_alloc(1, sizeof(wavesynth)));
    diphone_graph *g = static_cast<diphone_graph *>(mem_alloc(1, sizeof(diphone_graph)));
    g->num_nodes = 3;
    g->nodes = static_cast<graph_node *>(mem_alloc(3, sizeof(graph_node)));
    g->nodes[0].host_buffer = mem_alloc(16, 1);
    g->nodes[2].host_buffer = mem_alloc(32, 1);  // node 1 has none
    ws->graph = g;
    // The database is a local variable that the context only refers to. Deleting the context uses
    // its free function but must not free the database.
    voxdb db = {};
    db.audio_free_func = count_free;
    // A real descriptor is opened so that closing it can be observed from outside; /dev/null
    // serves because nothing is read.
    int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    ws->audio = static_cast<unit_audio_context *>(mem_alloc(1, sizeof(unit_audio_context)));
    ws->audio->db = &db;
    // The descriptor travels as a number inside the pointer field, converted through intptr_t. It
    // is not an address and must never be dereferenced.
    ws->audio->handle = reinterpret_cast<void *>(static_cast<intptr_t>(fd));
    ws->audio->state = mem_alloc(64, 1);
    ws->out_wave = static_cast<wave *>(mem_alloc(1, sizeof(wave)));
    ws->out_wave->samples = static_cast<int16_t *>(mem_alloc(8, sizeof(int16_t)));
    // Builds three cells by adding at the front, with blocks of 8, 16 and 24 bytes. Releasing a
    // userdata value does not free its payload, so deleting the record has to free these blocks
    // itself.
    for (int k = 0; k < 3; k++)
        ws->buffers = list_cons(make_typed_value(VT_USERDATA, mem_alloc(k + 1, 8)), ws->buffers);
    val *v = make_typed_value(VT_WAVESYNTH, ws);
    // One hold makes the count 1, so the release below brings it to 0 and triggers the deletion
    // through the type table.
    value_hold(v);
    g_freed_contexts = 0;
    value_release(v);  // the last holder lets go: everything goes
    EXPECT_EQ(g_freed_contexts, 1);
    // On a closed descriptor fcntl fails with -1. The check comes straight after the release,
    // before another open could reuse the number.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // the handle was closed
}

// One context has no database at all, the other has one whose free function is null. Neither may
// lead to a call through a null pointer, and the context records are still freed.
TEST(ValueDeletes, ContextWithoutDatabaseOrHandle) {
    wavesynth *ws = static_cast<wavesynth *>(mem_alloc(1, sizeof(wavesynth)));
    ws->audio = static_cast<unit_audio_context *>(mem_alloc(1, sizeof(unit_audio_context)));
    voxdb db = {};  // a coding without a free slot
    wavesynth *ws2 = static_cast<wavesynth *>(mem_alloc(1, sizeof(wavesynth)));
    ws2->audio = static_cast<unit_audio_context *>(mem_alloc(1, sizeof(unit_audio_context)));
    ws2->audio->db = &db;
    wavesynth_delete(ws);
    wavesynth_delete(ws2);
}

// A record whose fields are all null frees just itself, and each delete function accepts null.
// Code that cleans up after a failure can therefore call them without checking what had been
// created.
TEST(ValueDeletes, EmptySynthesisStateRecord) {
    wavesynth *ws = static_cast<wavesynth *>(mem_alloc(1, sizeof(wavesynth)));
    wavesynth_delete(ws);
    diphone_graph_delete(nullptr);
    wave_delete(nullptr);
    wavesynth_delete(nullptr);
}

}  // namespace
