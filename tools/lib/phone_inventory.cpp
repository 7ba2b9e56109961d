/*
 * Describes each phone of voice_phoneset() in words, working from the feature strings the phone
 * set holds for it. The list is built by walking the phone set in index order, naming the class
 * from the features and taking an example from a fixed table. The Markdown form is rendered from
 * that same list, so the two agree.
 */
#include "phone_inventory.h"

#include <map>

#include "lumi/unitsel.h"
#include "unitsel/phoneset.h"

using namespace lumi;

namespace lumi_tools {

namespace {

// One example word per phone, checked against the voice's own reading by
// the tests (a word's reading must hold its phone).
const std::map<std::string, const char *> &example_words() {
    // A phone without a row here gets an empty example, which the Markdown table prints as
    // silence, so a phone added to the set needs a row too.
    static const std::map<std::string, const char *> words = {
        {"a", "barn"},  {"aa", "taka"},   {"b", "api"},     {"c", "kjöt"},    {"cj", "gera"},
        {"cs", "hjá"},  {"d", "dagur"},   {"dh", "ferð"},   {"e", "hestur"},  {"ee", "gera"},
        {"f", "fólk"},  {"g", "gull"},    {"gh", "dagur"},  {"hh", "hús"},    {"hx", "sagt"},
        {"i", "bíll"},  {"ih", "fimm"},   {"ii", "ís"},     {"iih", "vinur"}, {"j", "jól"},
        {"k", "kaka"},  {"l", "sól"},     {"lh", "fólk"},   {"m", "rúm"},     {"mh", "lampi"},
        {"n", "nótt"},  {"ng", "vængur"}, {"ngh", "banki"}, {"nh", "hnífur"}, {"ni", "lengi"},
        {"o", "fólk"},  {"oe", "hönd"},   {"oo", "sól"},    {"ooe", "kjöt"},  {"p", "pabbi"},
        {"pau", ""},    {"r", "rík"},     {"rh", "hraun"},  {"s", "sól"},     {"t", "taka"},
        {"th", "þak"},  {"u", "púls"},    {"ue", "hundur"}, {"uu", "hús"},    {"uue", "sumar"},
        {"v", "vinur"}, {"w", "sól"},
    };
    return words;
}

// Vowels are recognised first by "vc", then consonants by "ctype"; what matches neither is
// silence.
std::string kind_of(const phoneset *ps, const char *phone) {
    auto feature = [&](const char *f) { return std::string(phone_feature_string(ps, phone, f)); };
    static const std::map<std::string, std::string> fronts = {
        {"1", "front"}, {"2", "central"}, {"3", "back"}};
    static const std::map<std::string, std::string> heights = {
        {"1", "close"}, {"2", "near-close"}, {"4", "open-mid"}, {"5", "open"}};
    static const std::map<std::string, std::string> places = {{"l", "labial"},   {"d", "dental"},
                                                              {"a", "alveolar"}, {"p", "palatal"},
                                                              {"v", "velar"},    {"g", "glottal"}};
    // The separator comes with the name, so a value without a row, such as height "3", adds
    // nothing and leaves no stray comma.
    auto named = [](const std::map<std::string, std::string> &m, const std::string &k) {
        auto it = m.find(k);
        return it == m.end() ? std::string() : ", " + it->second;
    };
    // Long, height "1", front "1" and rounded gives "vowel, long, close, front rounded"; rounding
    // follows without a comma, and any length other than "l" reads as short.
    if (feature("vc") == "+")
        return std::string(feature("vlng") == "l" ? "vowel, long" : "vowel, short") +
               named(heights, feature("vheight")) + named(fronts, feature("vfront")) +
               (feature("vrnd") == "+" ? " rounded" : "");
    static const std::map<std::string, std::string> types = {
        {"p", "plosive"}, {"f", "fricative"}, {"n", "nasal"},
        {"l", "lateral"}, {"r", "trill"},     {"g", "glide"},
    };
    auto t = types.find(feature("ctype"));
    if (t == types.end()) return "silence";
    const std::string place = named(places, feature("cplace"));
    // Plosives are told apart by aspiration, the other consonants by voicing: type "p", place "l"
    // and "cvot" "a" give "plosive, labial, aspirated".
    if (t->first == "p")
        return t->second + place + (feature("cvot") == "a" ? ", aspirated" : ", unaspirated");
    return t->second + place + (feature("cvox") == "+" ? ", voiced" : ", voiceless");
}

}  // namespace

std::vector<PhoneInfo> phone_inventory() {
    const phoneset *ps = voice_phoneset();
    std::vector<PhoneInfo> out;
    for (int32_t i = 0; i < ps->num_phones; ++i) {
        const char *name = ps->phonenames[i];
        auto e = example_words().find(name);
        out.push_back({name, kind_of(ps, name), e == example_words().end() ? "" : e->second});
    }
    return out;
}

std::string phone_inventory_markdown() {
    std::string s = "| phone | class | example |\n|---|---|---|\n";
    for (const PhoneInfo &p : phone_inventory())
        s += "| `" + p.name + "` | " + p.kind + " | " +
             (p.example.empty() ? "(silence between phrases)" : "*" + p.example + "*") + " |\n";
    return s;
}

}  // namespace lumi_tools
