// The aligner: the phone chain of a reading, boundary errors, and a small
// corpus rendered by espeak-ng in another voice than the bootstrap's,
// aligned from its audio and texts alone: boundaries near espeak-ng's own
// phone times, and a recording with the wrong text reported, not labelled.
#include "aligner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "plugin/voice.h"
#include "corpus_align.h"
#include "support/files.h"
#include "support/tool_run.h"
#include "voice_is_lumi.h"

using namespace lumi;

namespace fs = std::filesystem;
using lumi_tools::ChainPhone;

namespace {

// Writes a chain on one line so that a case can be compared as text. An inserted pause shows "?"
// even if it is also marked optional.
std::string chain_text(const std::vector<ChainPhone> &chain) {
    std::string s;
    for (const ChainPhone &c : chain)
        s += (s.empty() ? "" : " ") + c.phone + (c.inserted ? "?" : c.optional ? "*" : "");
    return s;
}

TEST(PhoneChain, EdgePausesStayTextPausesAndWordGapsAreOptional) {
    struct Case {
        std::vector<std::vector<std::string>> words;
        const char *chain;  // "*": a text pause that may go, "?": an inserted pause
    };
    // Stress digits and "-" marks vanish from the chain, so "oo1" becomes "oo". Words that meet
    // without a pause get an inserted "pau?", a pause of the text between words becomes "pau*",
    // and doubled pauses at the start merge into one that must stay.
    const std::vector<Case> cases = {
        {{{"pau"}, {"k", "oo1", "-", "n", "a"}, {"pau"}}, "pau k oo n a pau"},
        {{{"pau"}, {"oo1", "gh"}, {"k", "oo1", "-", "n", "a"}, {"pau"}},
         "pau oo gh pau? k oo n a pau"},
        {{{"pau"}, {"n", "aa1", "w", "l"}, {"pau"}, {"k", "oo1", "-", "n", "a"}, {"pau"}},
         "pau n aa w l pau* k oo n a pau"},
        {{{"pau"}, {"pau"}, {"a1"}, {"pau"}}, "pau a pau"},
    };
    for (const Case &c : cases) EXPECT_EQ(chain_text(lumi_tools::phone_chain(c.words)), c.chain);
}

TEST(BoundaryErrors, ComparesInnerBoundariesOfTheSamePhones) {
    using L = lumi_tools::Label;
    std::vector<lumi_tools::BoundaryError> e;
    ASSERT_TRUE(
        lumi_tools::boundary_errors({L{0.2, "pau"}, L{0.3, "t"}, L{0.5, "a"}, L{0.9, "pau"}},
                                    {L{0.21, "pau"}, L{0.3, "t"}, L{0.45, "a"}, L{1.0, "pau"}}, e));
    // Four phones have three inner boundaries. The final ends, 0.9 and 1.0, differ but are not
    // compared.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_NEAR(e[0].error, 0.01, 1e-9);
    EXPECT_TRUE(e[0].next_to_stop);   // pau-t
    EXPECT_TRUE(e[1].next_to_stop);   // t-a
    EXPECT_FALSE(e[2].next_to_stop);  // a-pau
    // Here the second time is earlier (0.45 against 0.5), at the first boundary it is later (0.21
    // against 0.2). Both errors are positive, so they are absolute distances.
    EXPECT_NEAR(e[2].error, 0.05, 1e-9);
    // Same length but "a" against "e": with different phones there is nothing to compare, and the
    // call returns false.
    EXPECT_FALSE(
        lumi_tools::boundary_errors({L{0.2, "pau"}, L{0.5, "a"}}, {L{0.2, "pau"}, L{0.5, "e"}}, e));
}

// Renders each text with espeak-ng into dir through `lumi voice render`
// (espeak-ng starts once per process): NAME.wav, NAME.txt and, as truth,
// NAME.lab.
void render(const std::string &dir, const std::vector<const char *> &texts, const char *voice_name,
            int rate) {
    const std::string list = dir + "/texts";
    {
        // The inner scope closes the file, which flushes it, before the child process reads the
        // list.
        std::ofstream f(list);
        for (const char *t : texts) f << t << "\n";
    }
    // Standard error is joined to the output so that the assertion below can show why the tool
    // failed.
    const auto run = lumi_test::run_command(
        std::string(LUMI_BINARY_DIR) + "/lumi voice render --text " + list + " --out " + dir +
        " --espeak-voice " + voice_name + " --espeak-rate " + std::to_string(rate) + " 2>&1");
    ASSERT_EQ(run.status, 0) << run.out;
    // The directory is used as a corpus afterwards and should hold recordings alone.
    fs::remove(list);
}

TEST(Aligner, AlignsAnotherVoiceNearItsTrueTimesAndReportsAWrongText) {
    // boot is the material the aligner learns from, truth keeps the rendered times for comparison,
    // and corpus is what gets aligned.
    const std::string boot = lumi_test::temp_dir("boot"), truth = lumi_test::temp_dir("truth"),
                      corpus = lumi_test::temp_dir("align");
    // The bootstrap: the aligner's tuning sentences in the default corpus's voice.
    render(boot,
           {"Veðrið var gott í gær og við fórum niður að höfninni.",
            "Hvenær kemur strætóinn sem fer upp í Breiðholt?",
            "Hún keypti brauð, mjólk, egg og smjör í búðinni á horninu.",
            "Börnin léku sér í snjónum fram eftir kvöldi.",
            "Ég held að fundurinn hefjist klukkan tíu í fyrramálið.",
            "Getur þú rétt mér saltið, takk fyrir?",
            "Fjallið var hulið þoku þegar við lögðum af stað.",
            "Bókasafnið er opið alla virka daga nema á mánudögum.",
            "Hann hefur búið á Akureyri í meira en tuttugu ár.",
            "Áin rennur hratt til sjávar eftir miklar rigningar.",
            "Viltu kaffi eða te með kökunni?",
            "Skipið sigldi inn fjörðinn rétt fyrir sólsetur.",
            "Kennarinn bað nemendurna að lesa fyrsta kaflann heima.",
            "Við þurfum að kaupa nýjan ísskáp fyrir sumarið.",
            "Hestarnir stóðu þétt saman í girðingunni.",
            "Læknirinn sagði að ég ætti að hvíla mig í nokkra daga.",
            "Hvar fannst þú þessa gömlu mynd af afa?",
            "Rauði bíllinn stendur fyrir utan húsið okkar.",
            "Það snjóaði mikið á Vestfjörðum í síðustu viku.",
            "Stelpan hljóp heim með bréfið í hendinni."},
           "is+f1", 175);
    // Other sentences, another voice and a faster rate than the bootstrap's, so a good result
    // cannot come from matching the same audio.
    render(truth,
           {"Kötturinn svaf í glugganum allan daginn.",
            "Amma bakaði pönnukökur handa öllum barnabörnunum.",
            "Nýja brúin yfir ána verður opnuð í haust.",
            "Vindurinn blés svo fast að þakið fauk næstum af."},
           "is+m3", 190);
    // The .lab files stay behind in truth: the aligner gets audio and text only, and the true
    // times are read again for the comparison.
    for (const auto &e : fs::directory_iterator(truth))
        if (e.path().extension() != ".lab")
            fs::copy(e.path(), corpus + "/" + e.path().filename().string());
    // s00004 says something else than its text.
    std::ofstream(corpus + "/s00004.txt") << "Hún las bókina á einni nóttu og gat ekki hætt.\n";
    std::ofstream(corpus + "/s00004.lab") << "0.5 pau\n";  // an old label file, to be removed

    lumi_tools::CorpusAlignOptions opt;
    opt.corpus_dir = corpus;
    opt.bootstrap_dir = boot;
    opt.aligner.threads = 2;
    voice *v = voice_without_database();
    lumi_tools::CorpusAlignReport report;
    std::string error;
    ASSERT_TRUE(lumi_tools::align_corpus(v, opt, report, error)) << error;
    // The voice is needed for reading the texts during alignment and is released before the
    // assertions, which may leave the test early.
    unregister_voice(v);
    // All four recordings appear in the report, including the one that gets no labels.
    ASSERT_EQ(report.recordings.size(), 4u);
    EXPECT_EQ(report.bootstrap_recordings, 20u);

    std::vector<double> errors;
    for (const auto &r : report.recordings) {
        if (r.name == "s00004") {
            // A refused recording must also lose its old label file; otherwise a later voice build
            // could take the stale times for this text.
            EXPECT_FALSE(r.labelled);
            EXPECT_NE(r.problem.find("does not match the text"), std::string::npos) << r.problem;
            EXPECT_FALSE(fs::exists(corpus + "/s00004.lab"));
            continue;
        }
        ASSERT_TRUE(r.labelled) << r.name << ": " << r.problem;
        EXPECT_GT(r.confidence, 0.5) << r.name;
        // The confidence is stored in the label file as well; the tolerance allows for digits lost
        // in writing it.
        EXPECT_NEAR(lumi_tools::label_file_confidence(r.labels), r.confidence, 0.001);
        std::vector<lumi_tools::Label> want, got;
        ASSERT_TRUE(lumi_tools::read_labels(truth + "/" + r.name + ".lab", want, error)) << error;
        ASSERT_TRUE(lumi_tools::read_labels(r.labels, got, error)) << error;
        std::vector<lumi_tools::BoundaryError> e;
        // Boundaries can be compared only if the aligner chose the same phones and pauses as
        // espeak-ng, so a wrongly kept or dropped pause fails here.
        ASSERT_TRUE(lumi_tools::boundary_errors(want, got, e)) << r.name << ": other phones";
        for (const auto &b : e) errors.push_back(b.error);
    }
    // Makes the statistics below rest on enough boundaries, and keeps the median lookup from
    // indexing an empty vector.
    ASSERT_GT(errors.size(), 60u);
    std::sort(errors.begin(), errors.end());
    // The median error must stay under 10 ms. After sorting, the element at half the size is the
    // median, or the upper of the two middle ones.
    EXPECT_LT(errors[errors.size() / 2], 0.010);
    // The share of boundaries at most 20 ms off, pooled over the three labelled recordings, so
    // longer sentences weigh more.
    const double within = static_cast<double>(std::count_if(errors.begin(), errors.end(),
                                                            [](double x) { return x <= 0.020; })) /
                          static_cast<double>(errors.size());
    EXPECT_GT(within, 0.85);

    // The tool says which recording it did not label, and fails.
    const auto run = lumi_test::run_command(std::string(LUMI_BINARY_DIR) +
                                            "/lumi voice align --quiet --threads 2 --corpus " +
                                            corpus + " --bootstrap " + boot + " 2>&1");
    // One refused recording is enough for exit code 1, although the other three are labelled. The
    // wrong text is still in the corpus, so this second run meets it again.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("s00004: the audio does not match the text"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("recordings   4, 3 labelled, 1 reported"), std::string::npos) << run.out;
}

}  // namespace
