// The target cost: each term of the mismatch sum, the tone terms, the
// measure term (NaN and infinite measures included) and the edge rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "unitsel/graph.h"

using namespace lumi;

namespace {

// An unvoiced plosive "t" in "a s _ a k", every byte 0.
phone_target consonant_t() {
    // Zero-initialising keeps fields that a case does not set equal on both sides, so they add
    // nothing to the sum.
    phone_target r{};
    // The measure is finite and the same in both records, so the measure term stays at 0 until a
    // case changes it.
    r.measure = 0.1f;
    r.name_pp = "a";
    r.name_p = "s";
    r.name = "t";
    r.name_n = "a";
    r.name_nn = "k";
    r.context_label = "c1";
    r.label96 = "w1";
    r.end_tone = "L";
    r.vc = "-";
    r.cvox = "-";
    r.ctype = "p";
    return r;
}

// The sum takes the vowel or consonant class from the target: the "53 vowel" row turns only the
// target into a vowel and still gets the vowel charge.
void make_vowel(phone_target &r) {
    r.name = "a";
    r.vc = "+";
    r.cvox = "0";
    r.ctype = "0";
}

// Leaves vc at "-", so the record is still a consonant and differs from the base one by its
// voicing, which selects other tone weights.
void make_voiced(phone_target &r) {
    r.name = "m";
    r.cvox = "+";
    r.ctype = "n";
}

using Mutation = std::function<void(phone_target &u, phone_target &t)>;

// The change gets the unit first and the target second, the same order as phone_match_sum. The
// order matters, as several terms are not symmetric: byte 59 costs 10 for 1 against 2 but 3 for 3
// against 1.
struct SumCase {
    const char *what;
    Mutation change;
    uint32_t sum;
};

void check_sums(const SumCase *cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Both records are rebuilt for each row and start out identical, so the expected sum comes
        // from that row's change alone.
        phone_target t = consonant_t();
        phone_target u = t;
        cases[i].change(u, t);
        // Both forms of the sum must equal the written number, not just each other, so a mistake
        // they shared would still show.
        EXPECT_EQ(phone_match_sum(&u, &t), cases[i].sum) << cases[i].what;
        EXPECT_EQ(phone_match_sum_plain(&u, &t), cases[i].sum) << cases[i].what;
        // The cost is the sum times 0.4, cut down to a whole number: a sum of 9 gives 3.6 and
        // costs 3.
        EXPECT_EQ(phone_match_cost(&u, &t),
                  static_cast<int32_t>(static_cast<float>(cases[i].sum) * 0.4f))
            << cases[i].what;
    }
}

// The outer neighbours cost 3 each and the inner ones 7 each. A target "r", or a consonant target
// before "r", multiplies the difference by 3, a vowel target before "r" by 6, and a target "r"
// after "r" by 9: 7 becomes 21, 42 and 63. With no difference the factor has nothing to multiply
// and the sum stays 0.
TEST(PhoneMatchCost, ContextAndTrillFactors) {
    const SumCase cases[] = {
        {"identical", [](phone_target &, phone_target &) {}, 0},
        {"two before", [](phone_target &u, phone_target &) { u.name_pp = "e"; }, 3},
        {"two after", [](phone_target &u, phone_target &) { u.name_nn = "g"; }, 3},
        {"previous", [](phone_target &u, phone_target &) { u.name_p = "f"; }, 7},
        {"all four",
         [](phone_target &u, phone_target &) {
             // The four differences add up as 3 + 7 + 7 + 3 = 20.
             u.name_pp = "e", u.name_p = "f", u.name_n = "i", u.name_nn = "g";
         },
         20},
        {"own name is not compared", [](phone_target &u, phone_target &) { u.name = "d"; }, 0},
        {"target r", [](phone_target &u, phone_target &t) { t.name = "r", u.name_p = "f"; }, 21},
        {"next r, consonant target", [](phone_target &, phone_target &t) { t.name_n = "r"; }, 21},
        {"next r, vowel target",
         [](phone_target &u, phone_target &t) { make_vowel(t), make_vowel(u), t.name_n = "r"; },
         42},
        {"target r after r",
         [](phone_target &u, phone_target &t) { t.name = "r", t.name_p = "r", u.name_p = "s"; },
         63},
        {"r and no difference",
         [](phone_target &u, phone_target &t) { t.name = "r", u.name = "r"; }, 0},
        {"rr is not r", [](phone_target &u, phone_target &t) { t.name = "rr", u.name_p = "f"; }, 7},
        {"null name against a name", [](phone_target &u, phone_target &) { u.name_pp = nullptr; },
         3},
    };
    check_sums(cases, std::size(cases));
}

// The row labels are byte offsets in the record. Bytes 48, 49, 50 and 72 cost 3 per step of
// difference, 56 and 57 cost 2 per step: 2 against 5 in byte 49 gives 3 x 3 = 9. The "equal" bytes
// charge a flat amount for any difference, so 7 against 0 in byte 62 costs 1.
TEST(PhoneMatchCost, BytesAndLabels) {
    // The level bytes charge only when one side is 1 and the other is above 1; 0 is neutral and 2
    // against 3 is no mismatch. Byte 50 must be read unsigned: 255 x 3 = 765, where a signed
    // reading would make it -1 and cost 3. Byte 53 costs a flat 5, plus 1000 when the target is a
    // vowel. The label at 96 counts only while byte 139 is 0.
    const SumCase cases[] = {
        {"48", [](phone_target &u, phone_target &) { u.pos1_start = 3; }, 9},
        {"49", [](phone_target &u, phone_target &t) { u.pos1_end = 2, t.pos1_end = 5; }, 9},
        {"50 unsigned", [](phone_target &u, phone_target &) { u.pos1_third = 255; }, 765},
        {"53 consonant", [](phone_target &u, phone_target &) { u.vowel_critical = 1; }, 5},
        {"53 vowel", [](phone_target &u, phone_target &t) { make_vowel(t), u.vowel_critical = 1; },
         1005},
        {"56", [](phone_target &u, phone_target &) { u.pos2_start = 4; }, 8},
        {"57", [](phone_target &u, phone_target &t) { u.pos2_end = 1, t.pos2_end = 3; }, 4},
        {"58 1 vs 2", [](phone_target &u, phone_target &t) { u.level58 = 1, t.level58 = 2; }, 2},
        {"58 2 vs 1", [](phone_target &u, phone_target &t) { u.level58 = 2, t.level58 = 1; }, 2},
        {"58 0 neutral", [](phone_target &, phone_target &t) { t.level58 = 2; }, 0},
        {"58 2 vs 3", [](phone_target &u, phone_target &t) { u.level58 = 2, t.level58 = 3; }, 0},
        {"59 1 vs 2", [](phone_target &u, phone_target &t) { u.level59 = 1, t.level59 = 2; }, 10},
        {"59 3 vs 1", [](phone_target &u, phone_target &t) { u.level59 = 3, t.level59 = 1; }, 3},
        {"62", [](phone_target &u, phone_target &) { u.equal62 = 7; }, 1},
        {"63", [](phone_target &u, phone_target &) { u.equal63 = 7; }, 1},
        {"64", [](phone_target &u, phone_target &) { u.context_label = "c2"; }, 3},
        {"72", [](phone_target &u, phone_target &t) { u.diff72 = 2, t.diff72 = 5; }, 9},
        {"64 and 72", [](phone_target &u, phone_target &) { u.context_label = "c", u.diff72 = 1; },
         6},
        {"104", [](phone_target &u, phone_target &) { u.equal104 = 1; }, 1},
        {"105 1 vs 2", [](phone_target &u, phone_target &t) { u.level105 = 1, t.level105 = 2; }, 2},
        {"105 2 vs 1", [](phone_target &u, phone_target &t) { u.level105 = 2, t.level105 = 1; }, 1},
        {"106 1 vs 2", [](phone_target &u, phone_target &t) { u.level106 = 1, t.level106 = 2; }, 2},
        {"120", [](phone_target &u, phone_target &) { u.equal120 = 1; }, 1},
        {"139 unit", [](phone_target &u, phone_target &) { u.equal139 = 1; }, 50},
        {"139 target", [](phone_target &, phone_target &t) { t.equal139 = 1; }, 50},
        {"138", [](phone_target &u, phone_target &) { u.equal138 = 1; }, 3},
        {"140", [](phone_target &u, phone_target &) { u.equal140 = 1; }, 3},
        {"96 when 139 is 0", [](phone_target &u, phone_target &) { u.label96 = "w2"; }, 10},
        {"96 ignored when 139 is set",
         [](phone_target &u, phone_target &t) { u.label96 = "w2", u.equal139 = t.equal139 = 1; },
         0},
        {"124", [](phone_target &u, phone_target &) { u.equal124 = 1; }, 1},
        {"125", [](phone_target &u, phone_target &t) { u.level125 = 1, t.level125 = 2; }, 1},
        {"126", [](phone_target &u, phone_target &t) { u.level126 = 2, t.level126 = 1; }, 1},
    };
    check_sums(cases, std::size(cases));
}

// Tone terms are on when the target's byte 106 is 1; the unit's is 1 too
// unless the case says otherwise.
TEST(PhoneMatchCost, ToneTerms) {
    // Byte 106 is set to 1 on both sides before the row's own change runs, so a row can still
    // override it, as the ones with a unit value of 0 or 2 do. The change is captured by copy
    // because the wrapper outlives this call.
    auto tone = [](Mutation m) {
        return Mutation([m](phone_target &u, phone_target &t) {
            u.level106 = t.level106 = 1;
            m(u, t);
        });
    };
    // The unit gets "H" against the target's "L", a label difference worth 10. The starred label
    // is treated one way only: a target "L*" accepts a unit "L" for 0, but a target "L" charges 8
    // for a unit "L*".
    auto high = [](phone_target &u) { u.end_tone = "H"; };
    // When a byte term applies, the label difference is charged once by itself and again times the
    // byte's weight. If the unit's byte 59 is not 1, a fixed 10 stands in for the label
    // difference, so equal tones still cost 10 x 10 = 100 for an unvoiced target.
    const SumCase cases[] = {
        {"identical", tone([](phone_target &, phone_target &) {}), 0},
        {"unit 106 not 1", tone([](phone_target &u, phone_target &) { u.level106 = 0; }), 4},
        {"label differs", tone([&](phone_target &u, phone_target &) { high(u); }), 10},
        {"L* target, L unit", tone([](phone_target &, phone_target &t) { t.end_tone = "L*"; }), 0},
        {"L target, L* unit", tone([](phone_target &u, phone_target &) { u.end_tone = "L*"; }), 8},
        {"59: unvoiced consonant",
         tone([&](phone_target &u, phone_target &t) { high(u), u.level59 = t.level59 = 1; }),
         20 * 10 + 10},
        {"59: voiced consonant", tone([&](phone_target &u, phone_target &t) {
             // Byte 59 weighs 250 for a voiced target against 20 for an unvoiced one: 250 x 10 +
             // 10 = 2510.
             high(u), make_voiced(t), u.level59 = t.level59 = 1;
         }),
         250 * 10 + 10},
        {"59: vowel", tone([&](phone_target &u, phone_target &t) {
             // A vowel's cvox is "0", not "+", yet it gets the voiced weight here, so vowels have
             // to be recognised separately from voiced consonants.
             high(u), make_vowel(t), u.level59 = t.level59 = 1;
         }),
         250 * 10 + 10},
        {"59: unit not 1, unvoiced", tone([](phone_target &, phone_target &t) { t.level59 = 1; }),
         10 * 10},
        {"59: unit not 1, voiced",
         tone([](phone_target &, phone_target &t) { make_voiced(t), t.level59 = 1; }), 150 * 10},
        {"53: vowel", tone([&](phone_target &u, phone_target &t) {
             // Byte 53 has three weights: 25 for a vowel, 15 for a voiced consonant and 10 for an
             // unvoiced one.
             high(u), make_vowel(t), u.vowel_critical = t.vowel_critical = 2;
         }),
         25 * 10 + 10},
        {"53: unvoiced", tone([&](phone_target &u, phone_target &t) {
             high(u), u.vowel_critical = t.vowel_critical = 2;
         }),
         10 * 10 + 10},
        {"53: voiced", tone([&](phone_target &u, phone_target &t) {
             high(u), make_voiced(t), u.vowel_critical = t.vowel_critical = 2;
         }),
         15 * 10 + 10},
        {"53: unit 106 above 1", tone([](phone_target &u, phone_target &t) {
             // The tones are equal here, and the cost comes from the unit's 106 alone: 1 from the
             // level rule for 2 against 1, 10 x 10 for byte 53 and 4 because it is not 1, 105 in
             // total.
             u.vowel_critical = t.vowel_critical = 2, u.level106 = 2;
         }),
         1 + 10 * 10 + 4},
        {"53: unit byte differs",
         tone([](phone_target &u, phone_target &t) { u.vowel_critical = 3, t.vowel_critical = 2; }),
         5 + 10 * 10},
        {"49: unvoiced",
         tone([&](phone_target &u, phone_target &t) { high(u), u.pos1_end = t.pos1_end = 1; }),
         20 * 10 + 10},
        {"49: voiced", tone([&](phone_target &u, phone_target &t) {
             // Byte 49 doubles its weight for a voiced target, 40 against 20 for an unvoiced one.
             high(u), make_voiced(t), u.pos1_end = t.pos1_end = 1;
         }),
         40 * 10 + 10},
        {"off when target 106 is 2",
         [&](phone_target &u, phone_target &t) { high(u), u.level106 = t.level106 = 2; }, 0},
    };
    // The last row has "H" against "L" and still costs 0, because the target's byte 106 is 2 and
    // that switches the tone terms off.
    check_sums(cases, std::size(cases));
}

// This term is not a mismatch: it charges 1000 even when the two records are identical. It takes
// level 2 in both 58 and 59, an "H" tone, and a 1 in 105 or 106.
TEST(PhoneMatchCost, HighToneOnLevelTwo) {
    auto levels = [](phone_target &u, phone_target &t) {
        // Both sides get the same values, so no other term adds to the sum and the rows see this
        // charge alone.
        u.level58 = t.level58 = 2;
        u.level59 = t.level59 = 2;
        u.end_tone = t.end_tone = "H";
    };
    const SumCase cases[] = {
        {"106 set",
         [&](phone_target &u, phone_target &t) { levels(u, t), u.level106 = t.level106 = 1; },
         1000},
        {"105 set",
         [&](phone_target &u, phone_target &t) { levels(u, t), u.level105 = t.level105 = 1; },
         1000},
        {"neither", [&](phone_target &u, phone_target &t) { levels(u, t); }, 0},
        {"unit L",
         [&](phone_target &u, phone_target &t) {
             // With 105 set but the tone "L", the charge disappears, so the levels are not enough
             // without the high tone.
             levels(u, t), u.level105 = t.level105 = 1, u.end_tone = t.end_tone = "L";
         },
         0},
        {"58 is 1",
         [&](phone_target &u, phone_target &t) {
             // Lowering 58 to 1 on both sides is enough to remove the charge, although 59 is still
             // 2.
             levels(u, t), u.level105 = t.level105 = 1, u.level58 = t.level58 = 1;
         },
         0},
    };
    check_sums(cases, std::size(cases));
}

// The first addend fits the gap divided by the sum of the two measures, times 250 when the target
// is larger and 150 when the unit is: 1 against 2 gives 250/3, cut to 83, and 2 against 1 gives
// 50. More addends join as the ratio grows: none for 1.1 against 1, three for 1 against 3.
TEST(PhoneMatchCost, Measure) {
    auto measures = [](float u, float t) {
        // The two numbers are captured by copy, since the change runs later, inside check_sums.
        return Mutation([u, t](phone_target &ur, phone_target &tr) {
            ur.measure = u;
            tr.measure = t;
        });
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and infinite measures add 0, and so do cases where the ratio itself breaks down: 0 and 0
    // divide zero by zero, 1 and -1 divide by zero. Only a unit named "pau" is excused from the
    // term; a target "pau" still pays 83 + 16 + 5 = 104.
    const SumCase cases[] = {
        {"unit 1, target 2", measures(1.0f, 2.0f), 83 + 16 + 5},
        {"unit 2, target 1", measures(2.0f, 1.0f), 50 + 27},
        {"unit 3, target 1", measures(3.0f, 1.0f), 75 + 52 + 54},
        {"unit 1, target 3", measures(1.0f, 3.0f), 125 + 36 + 30 + 30},
        {"unit 1.1, target 1", measures(1.1f, 1.0f), 7},
        {"equal", measures(0.25f, 0.25f), 0},
        {"both 0", measures(0.0f, 0.0f), 0},
        {"unit NaN", measures(nan, 1.0f), 0},
        {"target NaN", measures(1.0f, nan), 0},
        {"unit infinite", measures(inf, 1.0f), 0},
        {"target infinite", measures(1.0f, inf), 0},
        {"opposite signs, S infinite", measures(1.0f, -1.0f), 0},
        {"unit pau",
         [](phone_target &u, phone_target &t) { u.name = "pau", u.measure = 1, t.measure = 3; }, 0},
        {"target pau",
         [](phone_target &u, phone_target &t) { t.name = "pau", u.measure = 1, t.measure = 2; },
         104},
    };
    check_sums(cases, std::size(cases));
}

TEST(PhoneMatchCost, ExtremeFiniteMeasureIsBounded) {
    phone_target t = consonant_t();
    phone_target u = t;
    u.measure = 1.0f;
    t.measure = -0.99999994f;  // S is about 3e7: far beyond an int when weighted
    // The ratio is about 2 / 6e-8, and 150 times that is about 5e9, more than 32 bits hold. The
    // sum must stop at its maximum, because a wrapped value could make the worst match look cheap.
    EXPECT_EQ(phone_match_sum(&u, &t), UINT32_MAX);
    // The scaled maximum is about 1.7e9, which still fits a signed 32-bit cost, so the result
    // stays large and positive.
    EXPECT_GT(phone_match_cost(&u, &t), 1000000000);
}

TEST(PhoneMatchCost, ScaledResults) {
    phone_target t = consonant_t();
    phone_target u = t;
    EXPECT_EQ(phone_match_cost(&u, &t), 0);

    // The tone and level case that costs even identical records.
    u.level106 = t.level106 = 1;
    // With 58 and 59 at 2, an "H" tone and 106 set, identical records sum to 1000, which scales to
    // 400.
    u.level58 = t.level58 = u.level59 = t.level59 = 2;
    u.end_tone = t.end_tone = "H";
    EXPECT_EQ(phone_match_cost(&u, &t), 400);

    // A target vowel whose vowel-critical byte differs.
    t = consonant_t();
    make_vowel(t);
    u = t;
    // The difference of 4 is not multiplied: byte 53 charges a flat 5 + 1000 for a vowel, and 1005
    // x 0.4 is 402.
    u.vowel_critical = 4;
    EXPECT_EQ(phone_match_cost(&u, &t), 402);

    t = consonant_t();
    u = t;
    u.measure = 1.0f;
    t.measure = 2.0f;
    EXPECT_EQ(phone_match_cost(&u, &t), 41);  // int(104 x 0.4)
}

// The left half is a consonant and the right half a vowel, so each half's cost can be told apart
// in the total.
TEST(TargetCost, SumsBothHalvesAndTheEdgeRule) {
    phone_target tl = consonant_t(), tr = consonant_t();
    make_vowel(tr);
    phone_target ul = tl, ur = tr;
    EXPECT_EQ(target_cost(&ul, &ur, &tl, &tr), 0);

    // Each half is scaled and cut to a whole number before the two are added: 3 x 0.4 = 1.2 counts
    // as 1.
    ul.name_pp = "x";       // 3 x 0.4 -> 1
    ur.vowel_critical = 1;  // 1005 x 0.4 -> 402
    EXPECT_EQ(target_cost(&ul, &ur, &tl, &tr), 1 + 402);

    // An edge means that the end bytes of the left half and the start bytes of the right half are
    // all 1.
    auto edge = [](phone_target &l, phone_target &r) {
        l.pos1_end = l.pos2_end = r.pos1_start = r.pos2_start = 1;
    };
    // Unit at an edge, target not: each half differs by 3 + 2 (-> 2).
    ul = tl, ur = tr;
    edge(ul, ur);
    // A unit at an edge where the target has none costs 350 on top of the two halves.
    EXPECT_EQ(target_cost(&ul, &ur, &tl, &tr), 2 + 2 + 350);
    // Target at an edge, unit not.
    EXPECT_EQ(target_cost(&tl, &tr, &ul, &ur), 2 + 2 + 5);
    // Both at an edge.
    EXPECT_EQ(target_cost(&ul, &ur, &ul, &ur), 0);
    // Three of the four bytes are no edge.
    phone_target half = tl;
    half.pos1_end = 1;
    half.pos2_end = 1;
    phone_target right = tr;
    right.pos1_start = 1;
    // The left half differs by 3 + 2, which scales to 2, and the right by 3, which scales to 1.
    // With pos2_start still 0 no edge charge is added.
    EXPECT_EQ(target_cost(&half, &right, &tl, &tr), 2 + 1);
}

TEST(TargetCost, BoundedForExtremeHalves) {
    phone_target t = consonant_t();
    phone_target u = t;
    u.measure = 1.0f;
    t.measure = -0.99999994f;
    // Each half alone costs about 1.7e9, which fits, but their sum of about 3.4e9 does not. The
    // total must stop at INT32_MAX instead of turning negative and winning the comparison.
    EXPECT_EQ(target_cost(&u, &u, &t, &t), INT32_MAX);
}

}  // namespace

namespace {

// The byte fields the sum reads, by offset, and the reserved bytes beside
// them (which it must not read).
constexpr size_t kByteFields[] = {48,  49,  50,  53,  56,  57,  58,  59,  62,  63,  72, 104, 105,
                                  106, 120, 124, 125, 126, 138, 139, 140};
constexpr size_t kReservedBytes[] = {4,   5,   6,   7,   51,  52,  54,  55,  60,  61,  73,  79,
                                     95,  107, 111, 119, 121, 123, 127, 136, 137, 141, 143};

// Writes by offset because the reserved bytes are reached by position. The offset must come from
// the two tables above: the record also holds string pointers and a float, and a byte written into
// one of those would corrupt it.
void set_byte(phone_target &r, size_t at, uint8_t v) {
    std::memcpy(reinterpret_cast<uint8_t *>(&r) + at, &v, 1);
}

}  // namespace

// The sum taken sixteen bytes at a time against the plain one: every byte
// field at values around the level rule's 0, 1, 2 and at the ends of the
// byte's range, on both sides, for a consonant and for a vowel target with
// its tone terms on; and whatever the reserved bytes hold.
TEST(PhoneMatchCost, ByteTermsTakenTogetherEqualThePlainSum) {
    const uint8_t values[] = {0, 1, 2, 3, 7, 128, 254, 255};
    phone_target vowel = consonant_t();
    make_vowel(vowel);
    // Byte 106 at 1 on the target switches the tone terms on, so changes to 49, 53 and 59 also
    // pass through their tone weights.
    vowel.level106 = 1;
    vowel.vowel_critical = 1;
    for (const phone_target &base : {consonant_t(), vowel}) {
        // One field changes at a time through the 8 x 8 value pairs, so a failure message points
        // at a single byte. With 21 fields that makes 1344 comparisons per base record.
        for (size_t at : kByteFields)
            for (uint8_t uv : values)
                for (uint8_t tv : values) {
                    // Fresh copies for each pair keep the previous field's values from leaking
                    // into this one.
                    phone_target u = base, t = base;
                    set_byte(u, at, uv);
                    set_byte(t, at, tv);
                    EXPECT_EQ(phone_match_sum(&u, &t), phone_match_sum_plain(&u, &t))
                        << "byte " << at << ": unit " << int(uv) << ", target " << int(tv);
                }
        // Every field apart at once, with the largest differences.
        phone_target u = base, t = base;
        // A single weighted difference here can reach 255 x 3 = 765, more than a byte holds, and
        // many add up at once, so this catches a grouped sum that loses its upper bits.
        for (size_t at : kByteFields) {
            set_byte(u, at, 255);
            set_byte(t, at, 0);
        }
        EXPECT_EQ(phone_match_sum(&u, &t), phone_match_sum_plain(&u, &t));
        // The swapped call is a separate case because the level and tone terms treat unit and
        // target differently.
        EXPECT_EQ(phone_match_sum(&t, &u), phone_match_sum_plain(&t, &u));
        // Reserved bytes change nothing.
        phone_target ru = u, rt = t;
        // The two sides get different filler, so reading a reserved byte would show up as a
        // mismatch. The result is compared with the plain sum of the records before they were
        // filled.
        for (size_t at : kReservedBytes) {
            set_byte(ru, at, 0xAB);
            set_byte(rt, at, 0x5C);
        }
        EXPECT_EQ(phone_match_sum(&ru, &rt), phone_match_sum_plain(&u, &t));
    }
}
