// The constant phone set of the voice and the lookups on it.
#include "unitsel/phoneset.h"

#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/utterance.h"
#include "core/val.h"

namespace lumi {

namespace {

// Turns a phone name and a feature name into one of a small list of shared, constant string
// values. The readable text rows are converted at compile time into indexes into that list, and a
// compile-time check guards both the conversion and the sort order. A lookup finds the phone's row
// and the feature's column, then follows the stored index; an unknown phone or feature ends at the
// shared "0". Features of phone-list entries take the same path once trailing stress marks are
// stripped, and the syllable-break rule is built on the class tests made from them.
constexpr int kNumFeatures = 9;
constexpr int kNumValues = 18;
constexpr int kNumPhones = 47;

const char *const kFeatureNames[kNumFeatures + 1] = {
    "vc", "vlng", "vheight", "vfront", "vrnd", "ctype", "cplace", "cvox", "cvot", nullptr};

// The shared feature values, in their stored order. They are constants (hold
// count -1): holding and releasing them never changes them.
constexpr std::array<const char *, kNumValues> kValueTexts = {
    "+", "s", "5", "2", "-", "0", "l", "p", "n", "a", "f", "d", "4", "1", "v", "g", "3", "r"};

// The value keeps only the pointer, so text must outlive it, as the literals do. The cast only
// fits the non-const field; the characters must never be written.
constexpr val constant_string(const char *text) {
    val v{};
    v.type = VT_STRING;
    v.hold = -1;
    v.v.s = const_cast<char *>(text);
    return v;
}

template <size_t... I>
constexpr std::array<val, kNumValues> make_values(std::index_sequence<I...>) {
    return {constant_string(kValueTexts[I])...};
}

const std::array<val, kNumValues> kValues = make_values(std::make_index_sequence<kNumValues>{});

// A position in kValueTexts, so it has to change with any reordering of that list.
constexpr int kDefaultValue = 5;  // "0": the feature does not apply

// The phones in unsigned byte order, each with its nine feature values in the
// order of kFeatureNames.
struct PhoneRow {
    const char *name;
    std::array<const char *, kNumFeatures> values;
};

// Vowels use the first five columns and consonants use "vc" and the last four; "pau" is "0"
// throughout. A new phone needs a larger kNumPhones and its place in byte order: "ngh" comes
// before "nh" because 'g' is less than 'h'.
constexpr std::array<PhoneRow, kNumPhones> kRows = {{
    {"a", {"+", "s", "5", "2", "-", "0", "0", "0", "0"}},
    {"aa", {"+", "l", "5", "2", "-", "0", "0", "0", "0"}},
    {"b", {"-", "0", "0", "0", "0", "p", "l", "-", "n"}},
    {"c", {"-", "0", "0", "0", "0", "p", "p", "-", "a"}},
    {"cj", {"-", "0", "0", "0", "0", "p", "p", "-", "n"}},
    {"cs", {"-", "0", "0", "0", "0", "f", "p", "-", "0"}},
    {"d", {"-", "0", "0", "0", "0", "p", "d", "-", "n"}},
    {"dh", {"-", "0", "0", "0", "0", "f", "d", "+", "0"}},
    {"e", {"+", "s", "4", "1", "-", "0", "0", "0", "0"}},
    {"ee", {"+", "l", "4", "1", "-", "0", "0", "0", "0"}},
    {"f", {"-", "0", "0", "0", "0", "f", "l", "-", "0"}},
    {"g", {"-", "0", "0", "0", "0", "p", "v", "-", "n"}},
    {"gh", {"-", "0", "0", "0", "0", "f", "v", "+", "0"}},
    {"hh", {"-", "0", "0", "0", "0", "f", "g", "-", "0"}},
    {"hx", {"-", "0", "0", "0", "0", "f", "v", "-", "0"}},
    {"i", {"+", "s", "1", "1", "-", "0", "0", "0", "0"}},
    {"ih", {"+", "s", "2", "1", "-", "0", "0", "0", "0"}},
    {"ii", {"+", "l", "1", "1", "-", "0", "0", "0", "0"}},
    {"iih", {"+", "l", "2", "1", "-", "0", "0", "0", "0"}},
    {"j", {"-", "0", "0", "0", "0", "g", "p", "+", "0"}},
    {"k", {"-", "0", "0", "0", "0", "p", "v", "-", "a"}},
    {"l", {"-", "0", "0", "0", "0", "l", "a", "+", "0"}},
    {"lh", {"-", "0", "0", "0", "0", "l", "a", "-", "0"}},
    {"m", {"-", "0", "0", "0", "0", "n", "l", "+", "0"}},
    {"mh", {"-", "0", "0", "0", "0", "n", "l", "-", "0"}},
    {"n", {"-", "0", "0", "0", "0", "n", "d", "+", "0"}},
    {"ng", {"-", "0", "0", "0", "0", "n", "v", "+", "0"}},
    {"ngh", {"-", "0", "0", "0", "0", "n", "v", "-", "0"}},
    {"nh", {"-", "0", "0", "0", "0", "n", "d", "-", "0"}},
    {"ni", {"-", "0", "0", "0", "0", "n", "p", "+", "0"}},
    {"o", {"+", "s", "4", "3", "+", "0", "0", "0", "0"}},
    {"oe", {"+", "s", "4", "1", "+", "0", "0", "0", "0"}},
    {"oo", {"+", "l", "4", "3", "+", "0", "0", "0", "0"}},
    {"ooe", {"+", "l", "4", "1", "+", "0", "0", "0", "0"}},
    {"p", {"-", "0", "0", "0", "0", "p", "l", "-", "a"}},
    {"pau", {"0", "0", "0", "0", "0", "0", "0", "0", "0"}},
    {"r", {"-", "0", "0", "0", "0", "r", "a", "+", "0"}},
    {"rh", {"-", "0", "0", "0", "0", "r", "a", "-", "0"}},
    {"s", {"-", "0", "0", "0", "0", "f", "a", "-", "0"}},
    {"t", {"-", "0", "0", "0", "0", "p", "d", "-", "a"}},
    {"th", {"-", "0", "0", "0", "0", "f", "d", "-", "0"}},
    {"u", {"+", "s", "1", "3", "+", "0", "0", "0", "0"}},
    {"ue", {"+", "s", "2", "1", "+", "0", "0", "0", "0"}},
    {"uu", {"+", "l", "1", "3", "+", "0", "0", "0", "0"}},
    {"uue", {"+", "l", "2", "1", "+", "0", "0", "0", "0"}},
    {"v", {"-", "0", "0", "0", "0", "f", "l", "+", "0"}},
    {"w", {"-", "0", "0", "0", "0", "g", "v", "+", "0"}},
}};

// Compares the characters rather than the pointers, and works in constant expressions. The -1 for
// an unlisted text is what table_is_well_formed looks for.
constexpr int32_t value_index(std::string_view text) {
    for (int i = 0; i < kNumValues; ++i)
        if (text == kValueTexts[i]) return i;
    return -1;
}

// Replaces each text by its position in kValueTexts. The row of "b" becomes {4, 5, 5, 5, 5, 7, 6,
// 4, 8}: "-" is 4, "0" is 5, "p" is 7, "l" is 6 and "n" is 8.
constexpr std::array<std::array<int32_t, kNumFeatures>, kNumPhones> make_index_rows() {
    std::array<std::array<int32_t, kNumFeatures>, kNumPhones> rows{};
    for (int p = 0; p < kNumPhones; ++p)
        for (int f = 0; f < kNumFeatures; ++f) rows[p][f] = value_index(kRows[p].values[f]);
    return rows;
}

constexpr std::array<std::array<int32_t, kNumFeatures>, kNumPhones> kIndexRows = make_index_rows();

constexpr bool table_is_well_formed() {
    for (int p = 0; p < kNumPhones; ++p) {
        for (int f = 0; f < kNumFeatures; ++f)
            if (kIndexRows[p][f] < 0) return false;
        // The strict comparison rejects duplicate names as well as misplaced ones. string_view
        // orders char as unsigned bytes, the same order compare_names uses in the binary search.
        if (p > 0 && !(std::string_view(kRows[p - 1].name) < std::string_view(kRows[p].name)))
            return false;
    }
    return true;
}
// A mistyped value or a misplaced row stops the build here, before it could become a negative
// index or a failed search at run time.
static_assert(table_is_well_formed(), "every value is a shared value and the names are sorted");

template <size_t... I>
constexpr std::array<const char *, kNumPhones> make_names(std::index_sequence<I...>) {
    return {kRows[I].name...};
}

// The pointers lead into kIndexRows itself, which has static storage, so they stay valid for the
// whole run.
template <size_t... I>
constexpr std::array<const int32_t *, kNumPhones> make_row_pointers(std::index_sequence<I...>) {
    return {kIndexRows[I].data()...};
}

constexpr std::array<const char *, kNumPhones> kPhoneNames =
    make_names(std::make_index_sequence<kNumPhones>{});
constexpr std::array<const int32_t *, kNumPhones> kRowPointers =
    make_row_pointers(std::make_index_sequence<kNumPhones>{});

// The feature names carry no count and end at their null entry. The final 1 marks the names as
// sorted, which selects the binary search in phoneset_phone_index.
const phoneset kPhoneset = {
    "x-ketra-is", kFeatureNames, kValues.data(),      kPhoneNames.data(),
    "pau",        kNumPhones,    kRowPointers.data(), 1,
};

// The shared "0" returned for unknown phones and features.
val *default_value() { return const_cast<val *>(&kValues[kDefaultValue]); }

}  // namespace

const phoneset *voice_phoneset() { return &kPhoneset; }

namespace {

// strcmp's order (unsigned bytes), inline: phone names are a few bytes.
int compare_names(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    // Going through unsigned char puts bytes of 0x80 and above after ASCII even where char is
    // signed.
    return static_cast<int>(static_cast<unsigned char>(*a)) -
           static_cast<int>(static_cast<unsigned char>(*b));
}

}  // namespace

int32_t phoneset_phone_index(const phoneset *ps, const char *phone) {
    if (ps == nullptr || phone == nullptr) return -1;
    if (ps->sorted) {
        // The phone, if present, lies in the half-open range [low, high). Among the 47 names, "b"
        // is found by probing 23 ("m"), 11 ("g"), 5 ("cs") and then 2.
        int32_t low = 0, high = ps->num_phones;
        while (low < high) {
            int32_t middle = (low + high) / 2;
            int c = compare_names(ps->phonenames[middle], phone);
            if (c == 0) return middle;
            if (c > 0)
                high = middle;
            else
                low = middle + 1;
        }
        return -1;
    }
    // A set not marked as sorted may be in any order, so its names are tried one by one.
    for (int32_t i = 0; i < ps->num_phones; ++i)
        if (std::strcmp(ps->phonenames[i], phone) == 0) return i;
    return -1;
}

int32_t phoneset_feature_index(const phoneset *ps, const char *feature) {
    if (ps == nullptr || feature == nullptr) return -1;
    // The feature functions pass the same literals as the table holds, so
    // the pointer is tested first; then the bytes, inline (short names).
    for (int32_t i = 0; ps->featnames[i] != nullptr; ++i) {
        if (ps->featnames[i] == feature) return i;
        const char *a = ps->featnames[i], *b = feature;
        while (*a != '\0' && *a == *b) ++a, ++b;
        // The bytes are equal here only if both strings ended together, so a mere prefix such as
        // "v" does not match "vc".
        if (*a == *b) return i;
    }
    return -1;
}

// Only negative indexes are caught. Others must come from lookups on this same ps, since nothing
// checks them against the table's size.
val *phone_feature_at(const phoneset *ps, int32_t phone, int32_t feature) {
    if (phone < 0 || feature < 0) return default_value();
    return const_cast<val *>(&ps->featvals[ps->fvtable[phone][feature]]);
}

// A null ps gives -1 from both lookups, so it yields the shared "0" without being dereferenced.
val *phone_feature(const phoneset *ps, const char *phone, const char *feature) {
    return phone_feature_at(ps, phoneset_phone_index(ps, phone),
                            phoneset_feature_index(ps, feature));
}

const char *phone_feature_string(const phoneset *ps, const char *phone, const char *feature) {
    return value_as_string(phone_feature(ps, phone, feature));
}

const phoneset *item_phoneset(const item *it) {
    const utterance *utt = item_utterance(it);
    const val *v = featureset_get(utt != nullptr ? utt->features : nullptr, "phoneset");
    return static_cast<const phoneset *>(value_phoneset(v));
}

val *phoneset_value(const phoneset *ps) {
    return make_typed_value(VT_PHONESET, const_cast<phoneset *>(ps));
}

namespace {

// The raw phone name of a list entry, or null for a missing entry.
const char *entry_name(const val *entry) {
    if (entry == nullptr) return nullptr;
    return value_as_string(list_head(entry));
}

}  // namespace

const char *phone_entry_feature(const phoneset *ps, const val *entry, const char *feature) {
    const char *name = entry_name(entry);
    if (name == nullptr || std::strcmp(name, "-") == 0) return "";
    // Stress marks are cut from a local copy because the name belongs to the list entry. The
    // length check below keeps the copy and its terminating zero within 8 bytes, and counts the
    // marks too.
    char buffer[8];
    size_t n = std::strlen(name);
    if (n >= sizeof buffer) return value_as_string(default_value());
    std::memcpy(buffer, name, n + 1);
    while (n > 0 && std::strchr("1230?", buffer[n - 1]) != nullptr) buffer[--n] = '\0';
    // With "aa1" the lookup sees "aa", so "vlng" gives "l". The result points to a shared value
    // and not into buffer, so it outlives this call.
    return phone_feature_string(ps, buffer, feature);
}

namespace {

// A missing entry or "-" gives "" as its feature, which equals none of the class letters, so those
// entries belong to no class.
bool ctype_is(const phoneset *ps, const val *entry, const char *ctype) {
    return std::strcmp(phone_entry_feature(ps, entry, "ctype"), ctype) == 0;
}

}  // namespace

bool phone_is_fricative(const phoneset *ps, const val *entry) { return ctype_is(ps, entry, "f"); }
bool phone_is_glide(const phoneset *ps, const val *entry) { return ctype_is(ps, entry, "g"); }
bool phone_is_nasal(const phoneset *ps, const val *entry) { return ctype_is(ps, entry, "n"); }
bool phone_is_plosive(const phoneset *ps, const val *entry) { return ctype_is(ps, entry, "p"); }
bool phone_is_trill(const phoneset *ps, const val *entry) { return ctype_is(ps, entry, "r"); }

bool phone_is_syllabic(const phoneset *ps, const val *entry) {
    const char *name = entry_name(entry);
    if (name == nullptr) return false;
    if (std::strcmp(phone_entry_feature(ps, entry, "vc"), "+") == 0) return true;
    // These names are not in the phone table, so their "vc" is "0" and the spelling has to decide.
    // Reading name[1] is valid because name[0] is already known not to be the terminating zero.
    return (name[0] == 'l' || name[0] == 'm' || name[0] == 'n') && name[1] == 'x';
}

bool phone_is_silence(const phoneset *ps, const val *entry) {
    const char *name = entry_name(entry);
    // Compares the raw name, with no stress marks stripped.
    return name != nullptr && std::strcmp(name, ps->silence) == 0;
}

// Looks at x and the two entries after it, p and q. The tests run in order and the first that
// applies decides, so moving one changes results.
int syl_break_rule(const phoneset *ps, const val *x) {
    const val *p = x != nullptr ? list_tail(x) : nullptr;
    const val *q = p != nullptr ? list_tail(p) : nullptr;
    // With fewer than two entries after x the answer is 1, whatever x is.
    if (p == nullptr || q == nullptr) return 1;
    if (!phone_is_syllabic(ps, x)) return 1;
    // A single phone between two nuclei goes to the next syllable: for "a", "t", "a" the break
    // falls after the first "a".
    if (phone_is_syllabic(ps, q)) return 1;
    // This must come before the test of p. For "a", "s", "t" the plosive q gives 0, although the
    // fricative p alone would give 1.
    if (phone_is_fricative(ps, q) || phone_is_nasal(ps, q) || phone_is_plosive(ps, q)) return 0;
    // Here q is none of the three classes above, for example a trill: "a", "t", "r" gives 1.
    if (phone_is_fricative(ps, p) || phone_is_plosive(ps, p)) return 1;
    if (phone_is_glide(ps, p)) return 0;
    // Reached when p is no fricative, plosive or glide: "a", "l", "j" gives 1, while "a", "n", "r"
    // falls through to 0.
    if (phone_is_glide(ps, q)) return 1;
    return 0;
}

}  // namespace lumi
