// The aligner: the phone chain of a reading, boundary errors, and a small
// corpus rendered by espeak-ng in another voice than the bootstrap's,
// aligned from its audio and texts alone: boundaries near espeak-ng's own
// phone times, and a recording with the wrong text reported, not labelled.
#include "aligner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/voice.h"
#include "corpus_align.h"
#include "espeak_render.h"
#include "latin9.h"
#include "support/files.h"
#include "voice_corpus.h"
#include "voice_is_lumi.h"

namespace fs = std::filesystem;
using lumi_tools::ChainPhone;

namespace {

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
    ASSERT_TRUE(lumi_tools::boundary_errors({L{0.2, "pau"}, L{0.3, "t"}, L{0.5, "a"}, L{0.9, "pau"}},
                                            {L{0.21, "pau"}, L{0.3, "t"}, L{0.45, "a"}, L{1.0, "pau"}}, e));
    ASSERT_EQ(e.size(), 3u);
    EXPECT_NEAR(e[0].error, 0.01, 1e-9);
    EXPECT_TRUE(e[0].next_to_stop);   // pau-t
    EXPECT_TRUE(e[1].next_to_stop);   // t-a
    EXPECT_FALSE(e[2].next_to_stop);  // a-pau
    EXPECT_NEAR(e[2].error, 0.05, 1e-9);
    EXPECT_FALSE(lumi_tools::boundary_errors({L{0.2, "pau"}, L{0.5, "a"}},
                                             {L{0.2, "pau"}, L{0.5, "e"}}, e));
}

// Renders each text with espeak-ng into dir: NAME.wav, NAME.txt and, as
// truth, NAME.lab.
void render(const std::string &dir, const std::vector<const char *> &texts, const char *voice_name,
            int rate, const char *prefix) {
    std::string error;
    espeak_render::Options o;
    o.voice = voice_name;
    o.rate = rate;
    auto renderer = espeak_render::Renderer::open(o, &error);
    ASSERT_NE(renderer, nullptr) << error;
    voice *v = voice_without_database();
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string latin;
        ASSERT_TRUE(utf8_to_latin9(texts[i], &latin));
        lumi_tools::VoiceReading reading;
        ASSERT_TRUE(lumi_tools::read_text(v, latin, reading));
        espeak_render::Rendering r;
        ASSERT_TRUE(renderer->render(reading.words, &r, &error)) << error;
        for (size_t k : {size_t{0}, r.phones.size() - 1})
            espeak_render::set_pause_length(&r, k, r.sample_rate / 5);
        const std::string base = dir + "/" + prefix + std::to_string(i);
        std::ofstream lab(base + ".lab");
        for (const auto &p : r.phones)
            lab << static_cast<double>(p.end) / r.sample_rate << " " << p.name << "\n";
        std::ofstream(base + ".txt") << texts[i] << "\n";
        ASSERT_TRUE(lumi_tools::write_wav(base + ".wav", r.samples, r.sample_rate, error));
    }
    unregister_voice(v);
}

TEST(Aligner, AlignsAnotherVoiceNearItsTrueTimesAndReportsAWrongText) {
    const std::string boot = lumi_test::temp_dir("boot"), truth = lumi_test::temp_dir("truth"),
                      corpus = lumi_test::temp_dir("align");
    render(boot,
           {"Veðrið var gott í gær og við fórum niður að höfninni.",
            "Börnin léku sér í snjónum fram eftir kvöldi.",
            "Fjallið var hulið þoku þegar við lögðum af stað.",
            "Hestarnir stóðu þétt saman í girðingunni.",
            "Skipið sigldi inn fjörðinn rétt fyrir sólsetur.",
            "Rauði bíllinn stendur fyrir utan húsið okkar."},
           "is+f1", 175, "b");
    render(truth,
           {"Kötturinn svaf í glugganum allan daginn.",
            "Amma bakaði pönnukökur handa öllum barnabörnunum.",
            "Nýja brúin yfir ána verður opnuð í haust.",
            "Vindurinn blés svo fast að þakið fauk næstum af."},
           "is+m3", 190, "r");
    for (const auto &e : fs::directory_iterator(truth))
        if (e.path().extension() != ".lab") fs::copy(e.path(), corpus + "/" + e.path().filename().string());
    // r3 says something else than its text.
    std::ofstream(corpus + "/r3.txt") << "Hún las bókina á einni nóttu og gat ekki hætt.\n";
    std::ofstream(corpus + "/r3.lab") << "0.5 pau\n";  // an old label file, to be removed

    lumi_tools::CorpusAlignOptions opt;
    opt.corpus_dir = corpus;
    opt.bootstrap_dir = boot;
    opt.aligner.threads = 2;
    voice *v = voice_without_database();
    lumi_tools::CorpusAlignReport report;
    std::string error;
    ASSERT_TRUE(lumi_tools::align_corpus(v, opt, report, error)) << error;
    unregister_voice(v);
    ASSERT_EQ(report.recordings.size(), 4u);
    EXPECT_EQ(report.bootstrap_recordings, 6u);

    std::vector<double> errors;
    for (const auto &r : report.recordings) {
        if (r.name == "r3") {
            EXPECT_FALSE(r.labelled);
            EXPECT_NE(r.problem.find("does not match the text"), std::string::npos) << r.problem;
            EXPECT_FALSE(fs::exists(corpus + "/r3.lab"));
            continue;
        }
        ASSERT_TRUE(r.labelled) << r.name << ": " << r.problem;
        EXPECT_GT(r.confidence, 0.5) << r.name;
        EXPECT_NEAR(lumi_tools::label_file_confidence(r.labels), r.confidence, 0.001);
        std::vector<lumi_tools::Label> want, got;
        ASSERT_TRUE(lumi_tools::read_labels(truth + "/" + r.name + ".lab", want, error)) << error;
        ASSERT_TRUE(lumi_tools::read_labels(r.labels, got, error)) << error;
        std::vector<lumi_tools::BoundaryError> e;
        ASSERT_TRUE(lumi_tools::boundary_errors(want, got, e)) << r.name << ": other phones";
        for (const auto &b : e) errors.push_back(b.error);
    }
    ASSERT_GT(errors.size(), 60u);
    std::sort(errors.begin(), errors.end());
    EXPECT_LT(errors[errors.size() / 2], 0.010);
    const double within = static_cast<double>(std::count_if(errors.begin(), errors.end(),
                                                            [](double x) { return x <= 0.020; })) /
                          static_cast<double>(errors.size());
    EXPECT_GT(within, 0.85);
}

}  // namespace
