// The closed word classes of "gpos", their words listed in the order they
// are searched.
#include "unitsel/word_classes.h"

#include <cstdint>

namespace lumi {

namespace {

// Word classes, searched in this order. Words are ISO-8859-15 bytes.
// "in": af, andspænis, auk, austan, að, eftir, frá, fyrir, gagn, gagnvart, gegnt, gegnum, handa,
// hjá, innan, kringum, megin, með, meðal, meðfram, milli, millum, mót, móti, neðan, norðan, nálægt,
// ofan, sakir, sunnan, sökum, til, um, umfram, umhverfis, undan, undir, utan, vegna, vestan, við,
// yfir, á, án, ásamt, í, úr
constexpr const char *const kIn[] = {
    "af",     "andsp\346nis", "auk",      "austan",   "a\360",     "eftir",        "fr\341",
    "fyrir",  "gagn",         "gagnvart", "gegnt",    "gegnum",    "handa",        "hj\341",
    "innan",  "kringum",      "megin",    "me\360",   "me\360al",  "me\360fram",   "milli",
    "millum", "m\363t",       "m\363ti",  "ne\360an", "nor\360an", "n\341l\346gt", "ofan",
    "sakir",  "sunnan",       "s\366kum", "til",      "um",        "umfram",       "umhverfis",
    "undan",  "undir",        "utan",     "vegna",    "vestan",    "vi\360",       "yfir",
    "\341",   "\341n",        "\341samt", "\355",     "\372r",     nullptr};
// "wp": hvar, hvað, hvaða, hvenær, hver, hverja, hverjar, hverjir, hverju, hverjum, hvern, hvernig,
// hverra, hverrar, hverri, hvers, hversu, hvert, hvor, hvora, hvorir, hvorn, hvorra, hvorrar,
// hvorri, hvors, hvort, hvoru, hvorum, hví, hvílík, hvílíka, hvílíkan, hvílíkar, hvílíkir,
// hvílíkra, hvílíkrar, hvílíkri, hvílíks, hvílíkt, hvílíku, hvílíkum, hvílíkur, þegar
constexpr const char *const kWp[] = {
    "hvar",           "hva\360",         "hva\360a",       "hven\346r",      "hver",
    "hverja",         "hverjar",         "hverjir",        "hverju",         "hverjum",
    "hvern",          "hvernig",         "hverra",         "hverrar",        "hverri",
    "hvers",          "hversu",          "hvert",          "hvor",           "hvora",
    "hvorir",         "hvorn",           "hvorra",         "hvorrar",        "hvorri",
    "hvors",          "hvort",           "hvoru",          "hvorum",         "hv\355",
    "hv\355l\355k",   "hv\355l\355ka",   "hv\355l\355kan", "hv\355l\355kar", "hv\355l\355kir",
    "hv\355l\355kra", "hv\355l\355krar", "hv\355l\355kri", "hv\355l\355ks",  "hv\355l\355kt",
    "hv\355l\355ku",  "hv\355l\355kum",  "hv\355l\355kur", "\376egar",       nullptr};
// "det": hin, hina, hinar, hinir, hinn, hinna, hinnar, hinni, hins, hinu, hinum, hitt, hið, sá, sú,
// þann, þau, það, þeim, þeir, þeirra, þeirrar, þeirri, þennan, þess, þessa, þessar, þessara,
// þessarar, þessari, þessi, þessir, þessu, þessum, þetta, því, þá, þær
constexpr const char *const kDet[] = {
    "hin",         "hina",       "hinar",     "hinir",     "hinn",     "hinna",     "hinnar",
    "hinni",       "hins",       "hinu",      "hinum",     "hitt",     "hi\360",    "s\341",
    "s\372",       "\376ann",    "\376au",    "\376a\360", "\376eim",  "\376eir",   "\376eirra",
    "\376eirrar",  "\376eirri",  "\376ennan", "\376ess",   "\376essa", "\376essar", "\376essara",
    "\376essarar", "\376essari", "\376essi",  "\376essir", "\376essu", "\376essum", "\376etta",
    "\376v\355",   "\376\341",   "\376\346r", nullptr};
// "pps": hana, hann, hans, hennar, henni, honum, hún, mig, mér, okkar, okkur, ykkar, ykkur, yðar,
// yður, ég, þig, þið, þér, þú
constexpr const char *const kPps[] = {
    "hana",    "hann",   "hans",   "hennar",    "henni",     "honum",    "h\372n",
    "mig",     "m\351r", "okkar",  "okkur",     "ykkar",     "ykkur",    "y\360ar",
    "y\360ur", "\351g",  "\376ig", "\376i\360", "\376\351r", "\376\372", nullptr};
// "pps$": minn, minnar, minni, mitt, mín, mína, mínar, mínir, mínna, míns, mínu, mínum, sinn,
// sinnar, sinni, sitt, sín, sína, sínar, sínir, sínna, síns, sínu, sínus, vor, vora, vorar, vorir,
// vorn, vorra, vorrar, vorri, vors, vort, þinn, þinnar, þinni, þitt, þín, þína, þínar, þínir,
// þínna, þíns, þínu, þínuþ
constexpr const char *const kPpsPoss[] = {
    "minn",        "minnar",     "minni",      "mitt",           "m\355n",      "m\355na",
    "m\355nar",    "m\355nir",   "m\355nna",   "m\355ns",        "m\355nu",     "m\355num",
    "sinn",        "sinnar",     "sinni",      "sitt",           "s\355n",      "s\355na",
    "s\355nar",    "s\355nir",   "s\355nna",   "s\355ns",        "s\355nu",     "s\355nus",
    "vor",         "vora",       "vorar",      "vorir",          "vorn",        "vorra",
    "vorrar",      "vorri",      "vors",       "vort",           "\376inn",     "\376innar",
    "\376inni",    "\376itt",    "\376\355n",  "\376\355na",     "\376\355nar", "\376\355nir",
    "\376\355nna", "\376\355ns", "\376\355nu", "\376\355nu\376", nullptr};
// "md": mun, mundi, mundir, mundu, mundum, munduð, muni, munir, munið, munt, munum, munuð, myndi,
// myndir, myndu, myndum, mynduð, skal, skalt, skuli, skulir, skulið, skulu, skulum, skuluð, skyldi,
// skyldir, skyldu, skyldum, skylduð
constexpr const char *const kMd[] = {
    "mun",       "mundi",  "mundir",  "mundu",    "mundum",  "mundu\360",  "muni",  "munir",
    "muni\360",  "munt",   "munum",   "munu\360", "myndi",   "myndir",     "myndu", "myndum",
    "myndu\360", "skal",   "skalt",   "skuli",    "skulir",  "skuli\360",  "skulu", "skulum",
    "skulu\360", "skyldi", "skyldir", "skyldu",   "skyldum", "skyldu\360", nullptr};
// "cc": ef, en, eða, fyrst, meðan, nema, og, sem, síðan, þótt
constexpr const char *const kCc[] = {"ef", "en",  "e\360a",      "fyrst",      "me\360an", "nema",
                                     "og", "sem", "s\355\360an", "\376\363tt", nullptr};
// "aux": er, ert, eru, erum, eruð, hafa, hafi, hafir, hafið, hafði, hafðir, hef, hefur, hefði,
// hefðir, hefðu, hefðum, hefðuð, höfum, höfðu, höfðum, höfðuð, sé, sért, séu, séum, séuð, var,
// varst, veri, verið, verum, voru, vorum, voruð, væri, værir, væru, værum, væruð
constexpr const char *const kAux[] = {"er",           "ert",
                                      "eru",          "erum",
                                      "eru\360",      "hafa",
                                      "hafi",         "hafir",
                                      "hafi\360",     "haf\360i",
                                      "haf\360ir",    "hef",
                                      "hefur",        "hef\360i",
                                      "hef\360ir",    "hef\360u",
                                      "hef\360um",    "hef\360u\360",
                                      "h\366fum",     "h\366f\360u",
                                      "h\366f\360um", "h\366f\360u\360",
                                      "s\351",        "s\351rt",
                                      "s\351u",       "s\351um",
                                      "s\351u\360",   "var",
                                      "varst",        "veri",
                                      "veri\360",     "verum",
                                      "voru",         "vorum",
                                      "voru\360",     "v\346ri",
                                      "v\346rir",     "v\346ru",
                                      "v\346rum",     "v\346ru\360",
                                      nullptr};

constexpr const char *const *kLists[kWordClassCount] = {kIn,      kWp, kDet, kPps,
                                                        kPpsPoss, kMd, kCc,  kAux};

constexpr int count_words() {
    int n = 0;
    for (const char *const *list : kLists)
        for (const char *const *w = list; *w != nullptr; ++w) ++n;
    return n;
}
constexpr int kWordCount = count_words();

// Every listed word by its first byte: the words of byte b are entries
// start[b] to start[b + 1] - 1, in the order the classes are searched (a
// word's first class comes first), made when the voice is compiled.
struct first_byte_index {
    uint16_t start[257];
    uint8_t word_class[kWordCount];
    const char *word[kWordCount];
};

constexpr first_byte_index make_index() {
    first_byte_index x{};
    int n = 0;
    for (int b = 0; b < 256; ++b) {
        x.start[b] = static_cast<uint16_t>(n);
        for (int c = 0; c < kWordClassCount; ++c)
            for (const char *const *w = kLists[c]; *w != nullptr; ++w)
                if (static_cast<unsigned char>((*w)[0]) == b) {
                    x.word_class[n] = static_cast<uint8_t>(c);
                    x.word[n] = *w;
                    ++n;
                }
    }
    x.start[256] = static_cast<uint16_t>(n);
    return x;
}
constexpr first_byte_index kIndex = make_index();

}  // namespace

const word_class kWordClasses[kWordClassCount] = {
    {"in", kIn},        {"wp", kWp}, {"det", kDet}, {"pps", kPps},
    {"pps$", kPpsPoss}, {"md", kMd}, {"cc", kCc},   {"aux", kAux},
};

int word_class_of(const char *word) {
    const unsigned char b = static_cast<unsigned char>(word[0]);
    for (int i = kIndex.start[b]; i < kIndex.start[b + 1]; ++i) {
        // Equality byte by byte, inline: the words are short.
        const char *a = kIndex.word[i], *w = word;
        while (*a != '\0' && *a == *w) ++a, ++w;
        if (*a == *w) return kIndex.word_class[i];
    }
    return kWordClassCount;
}

}  // namespace lumi
