// The reading layer in front of the general token rules: each case is a
// text and the words of all its tokens, joined by blanks (or the
// "name TAB punc TAB boundary TAB words" lines where punctuation matters).
#include "lang/reading.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/val.h"
#include "host/tokenizer.h"
#include "host/utt.h"
#include "lang/latin9_literal.h"
#include "lang/patterns.h"
#include "lang/reading_tables.h"
#include "lang/token_features.h"
#include "lang/tokentowords.h"
#include "support/files.h"
#include "support/reading_fixture.h"

using namespace lumi;

namespace {

// Sends Icelandic text through read_text and checks what its tokens become: the words alone, or
// whole output lines where punctuation and sentence ends matter. Many tests pass a table of
// spoken_case rows to expect_spoken, which calls spoken to cut the words out of the lines and join
// them. The later tests look beneath that: they build token rows or utterances to see when the
// layer is on, compare it with the general rules, and check the lookup tables. Those tables must
// be sorted, because they are read by binary search.
struct spoken_case {
    const char *text;
    const char *words;
};

// The words of every token of the text, joined by single blanks.
std::string spoken(const std::string &text, bool seed_rules = false) {
    // With seed_rules set, the layer is bypassed and the general rules read the text, which lets
    // one helper serve both sets of expectations.
    std::string lines = read_text(text, nullptr, nullptr, seed_rules), out;
    size_t at = 0;
    while (at < lines.size()) {
        size_t end = lines.find('\n', at);
        // The last line has no newline after it, so it ends where the output ends.
        if (end == std::string::npos) end = lines.size();
        std::string line = lines.substr(at, end - at);
        // The words are the last of four tab-separated fields: "kl", an empty field, "0" and
        // "klukkan" give "klukkan".
        std::string words = line.substr(line.rfind('\t') + 1);
        // A token may have no words, such as a dash read as a pause. Skipping it keeps two blanks
        // from meeting, so the text "já - nei" gives "já nei".
        if (!words.empty()) out += (out.empty() ? "" : " ") + words;
        // Steps over the newline; after the last line this lands past the end and stops the loop.
        at = end + 1;
    }
    return out;
}

// The count is passed along because the array arrives as a plain pointer. A failing row does not
// stop the rest, and its text is printed with it.
void expect_spoken(const spoken_case *cases, size_t n) {
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(spoken(cases[i].text), cases[i].words) << cases[i].text;
}

// Compares words only, so a row here says nothing of where the final dot went; the next test
// checks that. Whether the dot may be missing depends on the entry: "kl" is read as klukkan
// without it, while "hr" without it is spelled out.
TEST(ReadingLayer, Abbreviations) {
    const spoken_case cases[] = {
        // Read out, with or without their final dot where that is safe.
        {L9("t.d. þetta"), L9("til dæmis þetta")},
        {L9("t.d þetta"), L9("til dæmis þetta")},
        {L9("Skv. lögum"), L9("samkvæmt lögum")},
        {L9("kl. 14:05"), L9("klukkan fjórtán núll fimm")},
        {"kl 14:05", L9("klukkan fjórtán núll fimm")},
        {L9("Hann kom o.s.frv."), L9("hann kom og svo framvegis")},
        {L9("u.þ.b. 5"), L9("um það bil fimm")},
        {L9("Ath. lokað"), L9("athugið lokað")},
        // Only with the dot: "hr" and "nr" alone are not taken for them.
        {"hr nr", L9("há err enn err")},
        {L9("hr. Jón"), L9("herra jón")},
        // A reading of three forms follows the next word's gender.
        {L9("sl. mánudag"), L9("síðastliðinn mánudag")},
        {L9("sl. helgi"), L9("síðastliðna helgi")},
        {L9("sl. ár"), L9("síðastliðið ár")},
        {L9("10. sept."), L9("tíundi september")},
        // Unknown abbreviations are still spelled by the general rules.
        {"x.y.", "ex ypsilon y"},
    };
    expect_spoken(cases, std::size(cases));
}

// The four fields show where a dot went. In "o.s.frv. Hann" it stands in the punctuation field and
// the boundary is 1, because a capital follows; in "o.s.frv. og" both the dot and the boundary are
// gone. An abbreviation that never ends a sentence loses its dot even before a capital, as "kl.
// Jón" shows.
TEST(ReadingLayer, AbbreviationDotsAndSentenceEnds) {
    const struct {
        const char *text, *lines;
    } cases[] = {
        // Never ends a sentence: the dot is consumed as an ordinal's is.
        {L9("kl. 14"), L9("kl\t\t0\tklukkan\n14\t\t0\tfjórtán")},
        {L9("kl. Jón"), L9("kl\t\t0\tklukkan\nJón\t\t0\tjón")},
        // May end one: at the end of the text or before a capital letter it
        // keeps its dot; inside a sentence it gives the dot up.
        {L9("þetta o.s.frv."), L9("þetta\t\t0\tþetta\no.s.frv\t.\t1\tog svo framvegis")},
        {L9("o.s.frv. Hann"), L9("o.s.frv\t.\t1\tog svo framvegis\nHann\t\t0\thann")},
        {L9("o.s.frv. og"), L9("o.s.frv\t\t0\tog svo framvegis\nog\t\t0\tog")},
        {L9("o.s.frv.!"), L9("o.s.frv\t.!\t1\tog svo framvegis")},
        // Units after numbers and day-month dates the same way.
        {L9("500 kr. á mann"),
         L9("500\t\t0\tfimm hundruð\nkr\t\t0\tkrónur\ná\t\t0\tá\nmann\t\t0\tmann")},
        {L9("kostar 500 kr."), L9("kostar\t\t0\tkostar\n500\t\t0\tfimm hundruð\nkr\t.\t1\tkrónur")},
        {L9("24.12. ár"), L9("24.12\t\t0\ttuttugasti og fjórði desember\nár\t\t0\tár")},
        // A number ending a sentence before a capital is no ordinal.
        {L9("í Kópavogi 39.810. Meðalaldur"),
         L9("í\t\t0\tí\nKópavogi\t\t0\tkópavogi\n39.810\t.\t1\tþrjátíu og níu þúsund átta "
            "hundruð og tíu\nMeðalaldur\t\t0\tmeðalaldur")},
        {L9("varð 12. Síðan"), L9("varð\t\t0\tvarð\n12\t.\t1\ttólf\nSíðan\t\t0\tsíðan")},
        {L9("Jón (f. 1950)"),
         L9("Jón\t\t0\tjón\nf\t\t0\tfæddur\n1950\t\t0\tnítján hundruð og fimmtíu")},
        {L9("24.12."), L9("24.12\t.\t1\ttuttugasti og fjórði desember")},
    };
    for (const auto &c : cases) EXPECT_EQ(read_text(c.text), c.lines) << c.text;
}

// The noun follows the number's last digit, not its size: 21 km is singular like 1 km, while 11 is
// the exception and takes the plural. A decimal takes the plural as well, even 1,5 and 0,5. The
// number in turn takes the unit's gender, so 1 is einn before km, eitt before kg and ein before
// kr.
TEST(ReadingLayer, UnitsAgreeWithTheirNumber) {
    // Words in front of the number set the case of both number and unit: "um 21 km" has the
    // accusative kílómetra, "frá 1 km" the dative einum kílómetra. In "frá 5 til 13 km" the
    // preposition reaches across the range to the unit. Two decimals before a currency can be
    // cents, so 3,50 EUR is þrjár evrur og fimmtíu sent, while 2,5 kr. keeps its komma.
    const spoken_case cases[] = {
        // Length (masculine), mass (neuter), currency (feminine), time, speed
        // and temperature: 1, 2, 21 and a decimal each.
        {"1 km", L9("einn kílómetri")},
        {"2 km", L9("tveir kílómetrar")},
        {"21 km", L9("tuttugu og einn kílómetri")},
        {"3,5 km", L9("þrír komma fimm kílómetrar")},
        {"1 kg", L9("eitt kíló")},
        {"2 kg", L9("tvö kíló")},
        {"21 kg", L9("tuttugu og eitt kíló")},
        {"1,5 kg", L9("eitt komma fimm kíló")},
        {"1 kr.", L9("ein króna")},
        {"2 kr.", L9("tvær krónur")},
        {"21 kr.", L9("tuttugu og ein króna")},
        {"2,5 kr.", L9("tvær komma fimm krónur")},
        {L9("1 mín."), L9("ein mínúta")},
        {L9("21 mín."), L9("tuttugu og ein mínúta")},
        {L9("1,5 klst."), L9("ein komma fimm klukkustundir")},
        {"1 m/s", L9("einn metri á sekúndu")},
        {"2 m/s", L9("tveir metrar á sekúndu")},
        {"21 m/s", L9("tuttugu og einn metri á sekúndu")},
        {"3,5 m/s", L9("þrír komma fimm metrar á sekúndu")},
        {L9("1°C"), L9("ein gráða")},
        {L9("-2°C"), L9("mínus tvær gráður")},
        {L9("21°C"), L9("tuttugu og ein gráða")},
        {L9("9,4°C"), L9("níu komma fjórar gráður")},
        {"11 km", L9("ellefu kílómetrar")},  // 11 takes the plural
        {"1 l", L9("einn lítri")},
        {"2 ml", L9("tveir millilítrar")},
        {"21 l", L9("tuttugu og einn lítri")},
        {"0,5 l", L9("núll komma fimm lítrar")},
        {L9("1 m²"), L9("einn fermetri")},
        {L9("2 m²"), L9("tveir fermetrar")},
        {L9("21 m²"), L9("tuttugu og einn fermetri")},
        {L9("85,5 m²"), L9("áttatíu og fimm komma fimm fermetrar")},
        {"1 GB", L9("eitt gígabæti")},
        {"21 MB", L9("tuttugu og eitt megabæti")},
        {"1,5 TB", L9("eitt komma fimm terabæti")},
        {L9("2 mín."), L9("tvær mínútur")},
        {L9("2,5 klst."), L9("tvær komma fimm klukkustundir")},
        {"1 %", L9("eitt prósent")},
        {"21 %", L9("tuttugu og eitt prósent")},
        {"2 GB", L9("tvö gígabæti")},
        {"4 ha", L9("fjórir hektarar")},
        // Currencies as symbols and codes; an amount with cents.
        {L9("5 €"), L9("fimm evrur")},
        {"45 USD", L9("fjörutíu og fimm bandaríkjadalir")},
        {"3,50 EUR", L9("þrjár evrur og fimmtíu sent")},
        {"21kr", L9("tuttugu og ein króna")},
        {L9("65 millj. kr."), L9("sextíu og fimm milljónir króna")},
        // The case the words before the number ask for.
        {"um 21 km", L9("um tuttugu og einn kílómetra")},
        {L9("frá 1 km"), L9("frá einum kílómetra")},
        {L9("hljóp 2 km"), L9("hljóp tvo kílómetra")},
        {L9("fór í 25 m/s"), L9("fór í tuttugu og fimm metra á sekúndu")},
        {L9("á 38 mín."), L9("á þrjátíu og átta mínútum")},
        {L9("var 8 m"), L9("var átta metrar")},
        {L9("frá 5 til 13 km"), L9("frá fimm til þrettán kílómetrum")},
        {L9("1 kr. á hvert kg"), L9("ein króna á hvert kíló")},
        {L9("seld á 65 millj. kr."), L9("seld á sextíu og fimm milljónir króna")},  // a price
        {L9("nemur um 300 m.kr."), L9("nemur um þrjú hundruð milljónum króna")},  // "about"
        {L9("hækkaði um 3 kr."), L9("hækkaði um þrjár krónur")},
        {L9("á 2 klst. og 15 mín."), L9("á tveimur klukkustundum og fimmtán mínútum")},
        // A measure before a noun or adjective that takes it in the genitive.
        {L9("á 2 km dýpi"), L9("á tveggja kílómetra dýpi")},
        {L9("á 140 km hraða"), L9("á hundrað og fjörutíu kílómetra hraða")},
        {L9("960 mb djúp"), L9("níu hundruð og sextíu millibara djúp")},
        {L9("5 m.kr."), L9("fimm milljónir króna")},
        {"2 ma.kr.", L9("tveir milljarðar króna")},
        {L9("300 þús.kr."), L9("þrjú hundruð þúsund krónur")},
        // A unit with no number before it is left to the general rules.
        {"km", L9("ká emm")},
    };
    expect_spoken(cases, std::size(cases));
}

// The same written form, two numbers with a dash, has several readings, and the words around it
// decide. Beside a unit or between years it is a range joined with "til"; near a word about a game
// it is a score in the neuter without "til", so "vann 3-1" is þrjú eitt.
TEST(ReadingLayer, RangesScoresAndDashes) {
    // A range can also hold ordinals: the dots show it in "1.-4. sæti", the month alone in "10-12
    // maí". The clock cue carries to the second number, which is why 22 ends in tvö after "frá kl.
    // 11 til" but in tveir after "frá 10 til".
    const spoken_case cases[] = {
        {"5-13 m/s", L9("fimm til þrettán metrar á sekúndu")},
        {"5 - 13 km", L9("fimm til þrettán kílómetrar")},
        {"1990-2000", L9("nítján hundruð og níutíu til tvö þúsund")},
        {"2010-2022", L9("tvö þúsund og tíu til tvö þúsund tuttugu og tvö")},
        {L9("í 1.-4. sæti"), L9("í fyrsta til fjórða sæti")},
        {L9("fram 10-12 maí"), L9("fram tíunda til tólfta maí")},
        {L9("dagana 2.-4. ágúst"), L9("dagana annan til fjórða ágúst")},
        {L9("kl. 9-17"), L9("klukkan níu til sautján")},
        // Written apart, the second hour is a clock time too.
        {L9("frá kl. 11 til 22"), L9("frá klukkan ellefu til tuttugu og tvö")},
        {L9("kl. 9 til 17.30"), L9("klukkan níu til sautján þrjátíu")},
        {L9("frá 10 til 22"), L9("frá tíu til tuttugu og tveir")},
        {"10:00-18:30", L9("tíu til átján þrjátíu")},
        {L9("2-7 stiga"), L9("tveggja til sjö stiga")},
        // Scores near a word about a game, in the neuter and without "til".
        {L9("Leikurinn fór 2 - 1"), L9("leikurinn fór tvö eitt")},
        {"vann 3-1", L9("vann þrjú eitt")},
        {L9("Staðan í hálfleik var 1-0"), L9("staðan í hálfleik var eitt núll")},
        {"2:2 jafntefli", L9("tvö tvö jafntefli")},
        {L9("vann 101-99"), L9("vann hundrað og eitt níutíu og níu")},
        {L9("skildu jöfn, 1-1"), L9("skildu jöfn eitt eitt")},
        {"5-10%", L9("fimm til tíu prósent")},
        // A dash between words is a pause.
        {L9("já - nei"), L9("já nei")},
    };
    expect_spoken(cases, std::size(cases));
    // Checks the pause itself, which the joined words cannot show: the dash stays a token with a
    // comma as its punctuation and no words.
    EXPECT_EQ(read_text(L9("já - nei")), L9("já\t\t0\tjá\n-\t,\t0\t\nnei\t\t0\tnei"));
}

// Seven digits are read as three single digits and two pairs, so 697-3245 becomes 6 9 7, 32, 45. A
// pair that begins with zero is read digit by digit: 440 1000 ends in tíu núll núll.
TEST(ReadingLayer, TelephoneAndIdentityNumbers) {
    // Identity numbers are read in pairs throughout: 120174-3389 is 12, 0 1, 74, 33, 89. With the
    // dash, no cue is needed; the form without it is tested after the word kennitala.
    const spoken_case cases[] = {
        {"697-3245", L9("sex níu sjö þrjátíu og tveir fjörutíu og fimm")},
        {"5551234", L9("fimm fimm fimm tólf þrjátíu og fjórir")},
        {L9("síma 555 1234"), L9("síma fimm fimm fimm tólf þrjátíu og fjórir")},
        {L9("síma 440 1000"), L9("síma fjórir fjórir núll tíu núll núll")},
        {"s. 555 1234", L9("sími fimm fimm fimm tólf þrjátíu og fjórir")},
        {"+354 555 1234", L9("plús þrír fimm fjórir fimm fimm fimm tólf þrjátíu og fjórir")},
        {"120174-3389", L9("tólf núll einn sjötíu og fjórir þrjátíu og þrír áttatíu og níu")},
        {"kennitala 1201743389",
         L9("kennitala tólf núll einn sjötíu og fjórir þrjátíu og þrír áttatíu og níu")},
        // Without a cue, three and four digits are plain numbers.
        {"555 1234", L9("fimm hundruð fimmtíu og fimm tólf hundruð þrjátíu og fjögur")},
        // Not a telephone number: Icelandic numbers begin with 4-8.
        {"1234567",
         L9("ein milljón tvö hundruð þrjátíu og fjögur þúsund fimm hundruð sextíu og sjö")},
    };
    expect_spoken(cases, std::size(cases));
}

// Covers numbers whose reading hangs on the word beside them. After a name, Roman numerals become
// ordinals in its gender, so Loðvík gets sextándi and Elísabet önnur, whereas "og XII" is left as
// letters.
TEST(ReadingLayer, NamesDatesYearsAndHouseNumbers) {
    // House numbers are neuter, so "Laugavegi 2" ends in tvö, but in "Í Borg 2 bílar" the
    // following noun claims the number and it becomes tveir. The same holds for 14.30, a clock
    // time only after "kl.", and for 1/2, a fraction where 12/5 is read with its slash.
    const spoken_case cases[] = {
        {L9("Loðvík XVI"), L9("loðvík sextándi")},
        {L9("Elísabet II"), L9("elísabet önnur")},
        {"Karl XII", L9("karl tólfti")},
        {"og XII", "og xii"},  // not after a name
        {"24.12.", L9("tuttugasti og fjórði desember")},
        {L9("á 17.06.1944"), L9("á sautjánda júní nítján hundruð fjörutíu og fjögur")},
        // After "er" a date naming the day is in the nominative, one saying
        // when something happens in the accusative.
        {L9("Aðfangadagur er 24.12."), L9("aðfangadagur er tuttugasti og fjórði desember")},
        {L9("Fundurinn er 8. jan."), L9("fundurinn er áttunda janúar")},
        {L9("Dagurinn er 17. júní"), L9("dagurinn er sautjándi júní")},
        {L9("Fæðingardagur hans er 3. apríl"), L9("fæðingardagur hans er þriðji apríl")},
        {L9("í byrjun árs 2023"), L9("í byrjun árs tvö þúsund tuttugu og þrjú")},
        {L9("frá 2. maí"), L9("frá öðrum maí")},
        {L9("á 2. hæð"), L9("á annarri hæð")},
        {L9("í 3. umferð"), L9("í þriðju umferð")},
        {L9("var 5. sigur"), L9("var fimmti sigur")},
        {L9("1. janúar 2044"), L9("fyrsti janúar tvö þúsund fjörutíu og fjögur")},
        {L9("í september 2022"), L9("í september tvö þúsund tuttugu og tvö")},
        {"kl. 14.30", L9("klukkan fjórtán þrjátíu")},
        {"kl. 9.00", L9("klukkan níu")},
        {"14.30", L9("fjórtán punktur þrjátíu")},  // no clock without "kl."
        {"1/2 3/4 1/4", L9("hálfur þrír fjórðu einn fjórði")},
        {"12/5", L9("tólf skástrik fimm")},
        {"Laugavegi 2", L9("laugavegi tvö")},
        {L9("Hverfisgötu 21"), L9("hverfisgötu tuttugu og eitt")},
        {"Kringlunni 4-6", L9("kringlunni fjögur til sex")},
        {L9("Suðurlandsbraut 4a"), L9("suðurlandsbraut fjögur a")},
        {L9("Í Borg 2 bílar"), L9("í borg tveir bílar")},  // a noun, no house number
    };
    expect_spoken(cases, std::size(cases));
}

// The scale noun is singular when the count ends in one, except for eleven: 21.000.000 is ein
// milljón, 11.000.000 milljónir. Its gender sets the form of one, feminine ein for milljón and
// masculine einn for milljarður.
TEST(ReadingLayer, ScaleNounsAfterNumbersEndingInOne) {
    // The last rows add case: "um" asks for the accusative eina milljón, "námu" for the dative
    // einum milljarði, and in "nemur 30.000 kr." the currency itself takes the dative krónum.
    const spoken_case cases[] = {
        {"21.000.000", L9("tuttugu og ein milljón")},
        {"11.000.000", L9("ellefu milljónir")},
        {"31.000.000.000", L9("þrjátíu og einn milljarður")},
        {"um 21.000.000", L9("um tuttugu og eina milljón")},
        {L9("námu 31.000.000.000 króna"), L9("námu þrjátíu og einum milljarði króna")},
        {L9("nemur 30.000 kr."), L9("nemur þrjátíu þúsund krónum")},
    };
    expect_spoken(cases, std::size(cases));
}

// Only the numbers one to four change with gender and case, so rows ending in those digits show
// whether the noun was understood: 43 konur has þrjár, 43 smit has þrjú. Rows such as "15 leiki"
// and "5 ljón" would read the same for any gender.
TEST(ReadingLayer, AgreementInferredFromEndingsAndPrepositions) {
    // A preposition can settle what the ending leaves open: "fyrir" makes eigendur accusative, so
    // 3 becomes þrjá, while "nemendur" on its own gets the nominative þrír. A following verb must
    // not be taken for a noun, so 1984 before "kostaði" stays a year in the neuter.
    const spoken_case cases[] = {
        // The ending alone.
        {"43 konur", L9("fjörutíu og þrjár konur")},
        {L9("2 bækur"), L9("tvær bækur")},
        {"3 karlar", L9("þrír karlar")},
        {L9("2 breytingar"), L9("tvær breytingar")},
        {L9("2 sérfræðingar"), L9("tveir sérfræðingar")},
        {"43 smit", L9("fjörutíu og þrjú smit")},
        {"15 leiki", L9("fimmtán leiki")},
        // Agent nouns in -endur are masculine; irregular plurals from the table.
        {"3 nemendur", L9("þrír nemendur")},
        {"fyrir 3 eigendur", L9("fyrir þrjá eigendur")},
        {L9("Hann á 3 kýr"), L9("hann á þrjár kýr")},
        {L9("4 bræður"), L9("fjórir bræður")},
        // With a governing preposition or verb.
        {L9("frá 1 vini"), L9("frá einum vini")},
        {L9("í 4 flokkum"), L9("í fjórum flokkum")},
        {L9("um 4 tillögur"), L9("um fjórar tillögur")},
        {L9("3ja herbergja 4ra"), L9("þriggja herbergja fjögurra")},
        // Verbs and years are no counted nouns.
        {L9("1984 kostaði"), L9("nítján hundruð áttatíu og fjögur kostaði")},
        {"1944 var", L9("nítján hundruð fjörutíu og fjögur var")},
        {L9("Árið 1984 fæddust"), L9("árið nítján hundruð áttatíu og fjögur fæddust")},
        {L9("um 3 greinar"), L9("um þrjár greinar")},
        // Not confident: the general rules' default stays.
        {L9("til 3 hesta"), L9("til þriggja hesta")},
        {L9("án 2 kvenna"), L9("án tveggja kvenna")},
        {L9("til 1.200 barna"), L9("til eitt þúsund og tvö hundruð barna")},
        {L9("5 ljón"), L9("fimm ljón")},
        {L9("2 ljón"), L9("tveir ljón")},
    };
    expect_spoken(cases, std::size(cases));
}

// Quotation marks and brackets vanish from the names and the words, but real punctuation next to
// them survives: the full stop inside the closing quote still ends the sentence. One literal is
// split after its hex escape because the letter a would otherwise be read as a further hex digit.
TEST(ReadingLayer, QuotationMarksAndBracketsAreNotRead) {
    // A quotation mark standing alone still makes a token, with an empty name and no words. In the
    // last row two kinds of marks are peeled off both ends, and "km" still finds the 5 before it.
    const struct {
        const char *text, *lines;
    } cases[] = {
        {L9("sagði: \"Já.\""), L9("sagði\t:\t0\tsagði\nJá\t.\t1\tjá")},
        {L9("(sjá hér)"), L9("sjá\t\t0\tsjá\nhér\t\t0\thér")},
        {L9("\"orð\", sagði"), L9("orð\t,\t0\torð\nsagði\t\t0\tsagði")},
        {"\xAB"
         "a\xBB",
         "a\t\t0\ta"},
        {"\" a", "\t\t0\t\na\t\t0\ta"},
        {"'(5 km)'", L9("5\t\t0\tfimm\nkm\t\t0\tkílómetrar")},
    };
    for (const auto &c : cases) EXPECT_EQ(read_text(c.text), c.lines) << c.text;
}

// Pins the general readings for texts the layer reads differently, so it is visible that the
// switch has an effect. For instance 21.000.000 keeps the plural milljónir here, while the layer
// gives ein milljón.
TEST(ReadingLayer, SeedRulesSwitchGivesTheGeneralReadings) {
    const spoken_case seed[] = {
        {L9("kl. 14:05"), L9("ká ell fjórtán núll fimm")},
        {L9("t.d. 5 km"), L9("té dé fimm ká emm")},
        {"5-13", L9("fimm þrettán")},
        {"(a)", L9("svigi opnast a svigi lokast")},
        {"21.000.000", L9("tuttugu og ein milljónir")},
    };
    for (const auto &c : seed) EXPECT_EQ(spoken(c.text, true), c.words) << c.text;
    // The same feature on the voice or the utterance turns the layer off.
    TokenRow row(L9("kl. 14"));
    // Switches this row over before its first token is read; tokentowords_func then spells "kl" as
    // letters.
    row.use_seed_rules();
    EXPECT_FALSE(reading_layer_on(row.at(0)));
    EXPECT_EQ(take_words(tokentowords_func(row.at(0))), L9("ká ell"));
    // A fresh row is needed, since the first one now carries the switch.
    TokenRow on(L9("kl. 14"));
    EXPECT_TRUE(reading_layer_on(on.at(0)));
    on.set_all("interpret-as", "characters");  // markup goes to the general rules
    EXPECT_FALSE(reading_layer_on(on.at(0)));
}

// Builds an utterance by hand, so that the setting comes from the voice's features and from
// nowhere else. The same text is tokenized twice, once with the value that turns the layer off and
// once with another value.
TEST(ReadingLayer, VoiceFeatureTurnsTheLayerOffForItsUtterances) {
    features *vf = featureset_new();
    features *ff = featureset_new();
    featureset_set_string(vf, kReadingRulesFeature, kSeedRules);
    // The utterances are created with this voice's address, and the voice points to both feature
    // sets, so it has to outlive them.
    voice v{vf, ff, nullptr};
    utterance *utt = utterance_new(&v);
    relation *tokens = utterance_add_relation(utt, "Token");
    tokenize_text(tokens, L9("kl. 14"), voice_token_sets(nullptr));
    // The head of the relation is the first token, "kl".
    EXPECT_FALSE(reading_layer_on(tokens->head));
    EXPECT_EQ(take_words(tokentowords_func(tokens->head)), L9("ká ell"));
    // The first utterance is finished before the voice's feature changes, so each one sees a
    // single value during its whole life.
    utterance_delete(utt);
    featureset_set_string(vf, kReadingRulesFeature, "layer");  // any other value: on
    utt = utterance_new(&v);
    // The relation belongs to the new utterance; the pointer from the first must not be used after
    // that one is deleted.
    tokens = utterance_add_relation(utt, "Token");
    tokenize_text(tokens, L9("kl. 14"), voice_token_sets(nullptr));
    EXPECT_TRUE(reading_layer_on(tokens->head));
    EXPECT_EQ(take_words(tokentowords_func(tokens->head)), "klukkan");
    utterance_delete(utt);
    // The feature sets go last, after both utterances that reach them through the voice.
    featureset_delete(vf);
    featureset_delete(ff);
}

// Holds the two paths against each other instead of against fixed words, so a change in the
// general rules needs no edit here as long as the layer passes these texts through unchanged.
TEST(ReadingLayer, LeavesWhatItDoesNotKnowToTheGeneralRules) {
    // Several rows look like the layer's own material but must come out the same: clock times
    // without "kl.", full dates, amounts joined to "kr", and numbers before a written-out krónur.
    const char *texts[] = {
        L9("Góðan daginn, hún kom heim."),
        L9("árið 1984 og árið 2012"),
        "14:05 00:00 10pm",
        "5,50kr kr5,50",
        L9("€3 $5 milljónir"),
        "15.03.2012 1944-06-17",
        "abc-12345 BSRB ab12cd 50% 1%",
        L9("21 krónur, 5 til 10 krónur, 2 sinnum"),
        L9("12. maí 5. öld"),
        "0045 3,14159 -4",
    };
    for (const char *t : texts) EXPECT_EQ(read_text(t), read_text(t, nullptr, nullptr, true)) << t;
}

// The layer has its own number test, and this keeps it equal to number_pattern. The rows carry no
// expected result: the pattern is the reference, so if its rules change, the other side has to
// follow.
TEST(ReadingLayer, NumberTestAgreesWithTheNumberPattern) {
    // The texts sit close to the edges of the rules: an unfinished exponent, a lone sign, a comma
    // with nothing on one side, and groups of a wrong length. "1.23" must be refused by both, as a
    // dot has to be followed by three digits.
    const char *texts[] = {"0",
                           "12",
                           "1.234.567",
                           "012",
                           "1.23",
                           "-1,5e3",
                           "1.000,25",
                           "1,000.25",
                           "+4",
                           "-",
                           "+",
                           "1e",
                           "1e+",
                           "1E-7",
                           "0,5",
                           "0.000",
                           "1000.000",
                           "1.0000",
                           "12.345.",
                           ",5",
                           "5,",
                           "1.000.000,5e2",
                           "9999",
                           "1.2345",
                           "123.456.789.012",
                           "1234.567",
                           "00",
                           "0,",
                           "1,2,3",
                           ""};
    for (const char *t : texts)
        EXPECT_EQ(reading_is_number(t), pattern_match(number_pattern, t) == 1) << t;
}

// The lookups halve the table at each step, so a single entry out of place can hide others.
// Comparing each entry with its neighbour is enough to prove the order of the whole table.
TEST(ReadingTables, SortedForTheirBinarySearch) {
    // Strictly less, so a duplicate key fails as well. strcmp compares bytes as unsigned values,
    // which puts accented letters and þ after all ASCII letters; sorting by the Icelandic alphabet
    // would break the search.
    for (int i = 1; i < reading_abbreviations_count; ++i)
        EXPECT_LT(
            std::strcmp(reading_abbreviations[i - 1].written, reading_abbreviations[i].written), 0);
    // The text has one byte per letter, so strlen counts letters and dots: "o.s.frv" is 7. An
    // entry longer than 10 would sit in the table without being found.
    for (int i = 0; i < reading_abbreviations_count; ++i)  // the layer looks no further
        EXPECT_LE(std::strlen(reading_abbreviations[i].written), 10u)
            << reading_abbreviations[i].written;
    for (int i = 1; i < reading_units_count; ++i)
        EXPECT_LT(std::strcmp(reading_units[i - 1].written, reading_units[i].written), 0);
    for (int i = 1; i < reading_words_count; ++i)
        EXPECT_LT(std::strcmp(reading_words[i - 1].word, reading_words[i].word), 0);
    EXPECT_NE(find_abbreviation("kl"), nullptr);
    // Shares its first two letters with a real entry, so a search that compared only a prefix
    // would wrongly succeed.
    EXPECT_EQ(find_abbreviation("klx"), nullptr);
    // Compared for equality, so an additional tag on the word would fail too.
    EXPECT_EQ(word_tags(L9("frá")), rtag::kDative);
    // Starts at the second letter, leaving "augavegi"; the street must be recognised by its
    // ending, without the beginning of the name.
    EXPECT_EQ(suffix_kinds(L9("Laugavegi") + 1), rsuffix::kStreet);
}

// Guards against editing the generated table by hand, or changing the generator or its input
// without running it again. It runs the script itself, so python3 has to be found on the path.
TEST(ReadingTables, CommittedFileIsTheGeneratorOutput) {
    const std::string committed =
        lumi_test::file_text(LUMI_SOURCE_DIR "/lang/data/reading_tables.cpp");
    ASSERT_FALSE(committed.empty());
    const std::string out = lumi_test::temp_dir("reading_tables") + "/reading_tables.cpp";
    // The paths stand in single quotes so that a blank in a directory name does not split them.
    // The script gets the source directory first and the output file second.
    const std::string command = "python3 '" LUMI_SOURCE_DIR
                                "/tools/reading/gen_reading_tables.py' '" LUMI_SOURCE_DIR "' '" +
                                out + "'";
    // Asserted, so a failed run is reported with its command line instead of as a difference
    // between the files.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(lumi_test::file_text(out), committed)
        << "lang/data/reading_tables.cpp is stale: run tools/reading/gen_reading_tables.py";
}

}  // namespace
