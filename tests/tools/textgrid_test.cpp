// TextGrid phone tiers as builder labels: both Praat text formats and
// UTF-16, each shipped mapping (X-SAMPA and IPA), context rows and split
// diphthongs, an unknown symbol named with file and line, the generated IPA
// mapping, and a voice built from a TextGrid.
#include "textgrid.h"

#include <gtest/gtest.h>

#include <fstream>

#include "plugin/voice.h"
#include "espeak_render.h"
#include "support/files.h"
#include "voice_builder.h"
#include "voice_is_lumi.h"

using namespace lumi;

namespace {

const std::string kXsampa = std::string(LUMI_SOURCE_DIR) + "/data/iceprondict/to_phones.tsv";
const std::string kIpa = std::string(LUMI_SOURCE_DIR) + "/data/iceprondict/ipa_to_phones.tsv";

struct Interval {
    double end;
    const char *text;
};

// A TextGrid in Praat's long text format with a "words" tier and the
// phones tier.
std::string long_format(const std::vector<Interval> &phones) {
    const double end = phones.back().end;
    std::string s =
        "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n\nxmin = 0\nxmax = " +
        std::to_string(end) +
        "\ntiers? <exists>\nsize = 2\nitem []:\n    item [1]:\n        class = \"IntervalTier\"\n"
        "        name = \"words\"\n        xmin = 0\n        xmax = " +
        std::to_string(end) +
        "\n        intervals: size = 1\n        intervals [1]:\n"
        "            xmin = 0\n            xmax = " +
        std::to_string(end) +
        "\n            text = \"orð\"\n    item [2]:\n        class = \"IntervalTier\"\n"
        "        name = \"phones\"\n        xmin = 0\n        xmax = " +
        std::to_string(end) + "\n        intervals: size = " + std::to_string(phones.size()) + "\n";
    double start = 0;
    for (size_t i = 0; i < phones.size(); ++i) {
        s += "        intervals [" + std::to_string(i + 1) +
             "]:\n            xmin = " + std::to_string(start) +
             "\n            xmax = " + std::to_string(phones[i].end) + "\n            text = \"" +
             phones[i].text + "\"\n";
        start = phones[i].end;
    }
    return s;
}

// The same in the short format, one value per line.
std::string short_format(const std::vector<Interval> &phones) {
    const std::string end = std::to_string(phones.back().end);
    std::string s = "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n\n0\n" + end +
                    "\n<exists>\n1\n\"IntervalTier\"\n\"segments\"\n0\n" + end + "\n" +
                    std::to_string(phones.size()) + "\n";
    double start = 0;
    for (const Interval &p : phones) {
        s += std::to_string(start) + "\n" + std::to_string(p.end) + "\n\"" + p.text + "\"\n";
        start = p.end;
    }
    return s;
}

// UTF-16 little-endian with its byte-order mark, as Praat writes non-ASCII.
std::string utf16le(const std::string &utf8) {
    std::string out = "\xff\xfe";
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        uint32_t u = c;
        int n = 1;
        if (c >= 0xF0) {
            u = c & 0x07, n = 4;
        } else if (c >= 0xE0) {
            u = c & 0x0F, n = 3;
        } else if (c >= 0xC0) {
            u = c & 0x1F, n = 2;
        }
        for (int k = 1; k < n; ++k) u = (u << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<size_t>(n);
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

std::string write(const std::string &name, const std::string &bytes) {
    const std::string path = lumi_test::temp_dir("textgrid") + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string labels_text(const std::vector<lumi_tools::Label> &labels) {
    std::string s;
    char buf[48];
    for (const auto &l : labels) {
        std::snprintf(buf, sizeof buf, "%.3f %s\n", l.end, l.phone.c_str());
        s += buf;
    }
    return s;
}

struct Case {
    const char *what;
    std::string mapping;
    std::string file;  // the TextGrid's bytes
    const char *labels;
};

TEST(TextGrid, EachMappingAndFormatGivesTheVoicesPhones) {
    // hestur "h E s t Y r" and sögu "s 9: G Y" in X-SAMPA and IPA; "ai j"
    // (context row: one glide) and a split diphthong "au" (two phones).
    const std::vector<Interval> xsampa = {
        {0.2, ""},    {0.3, "h"}, {0.4, "E"},  {0.5, "s"}, {0.6, "t"},  {0.7, "Y"},   {0.8, "r"},
        {0.9, "sil"}, {1.0, "s"}, {1.2, "ai"}, {1.3, "j"}, {1.5, "au"}, {1.6, "k_h"}, {1.9, ""}};
    const std::vector<Interval> ipa = {
        {0.2, ""},   {0.3, "h"}, {0.4, "ɛ"},  {0.5, "s"}, {0.6, "t"},  {0.7, "ʏ"},  {0.8, "r"},
        {0.9, "sp"}, {1.0, "s"}, {1.2, "ai"}, {1.3, "j"}, {1.5, "au"}, {1.6, "kʰ"}, {1.9, ""}};
    const char *expected =
        "0.200 pau\n0.300 hh\n0.400 e\n0.500 s\n0.600 d\n0.700 ue\n0.800 r\n0.900 pau\n"
        "1.000 s\n1.200 a\n1.300 j\n1.400 a\n1.500 w\n1.600 k\n1.900 pau\n";
    const std::vector<Case> cases = {
        {"X-SAMPA, long format", kXsampa, long_format(xsampa), expected},
        {"X-SAMPA, short format", kXsampa, short_format(xsampa), expected},
        {"IPA, long format", kIpa, long_format(ipa), expected},
        {"IPA, short format in UTF-16", kIpa, utf16le(short_format(ipa)), expected},
    };
    for (const Case &c : cases) {
        lumi_tools::TextGridMapping m;
        std::string error;
        ASSERT_TRUE(lumi_tools::load_textgrid_mapping(c.mapping, m, error)) << error;
        const std::string path = write("r.TextGrid", c.file);
        std::vector<lumi_tools::Label> labels;
        ASSERT_TRUE(lumi_tools::read_label_file(path, &m, "", labels, error)) << c.what << error;
        EXPECT_EQ(labels_text(labels), c.labels) << c.what;
    }
}

TEST(TextGrid, UnknownSymbolsAndTiersAreErrorsNamingTheirPlace) {
    lumi_tools::TextGridMapping m;
    std::string error;
    ASSERT_TRUE(lumi_tools::load_textgrid_mapping(kXsampa, m, error)) << error;
    std::vector<lumi_tools::Label> labels;
    // The long format puts interval 3's text on line 36.
    const std::string bad =
        write("bad.TextGrid", long_format({{0.2, ""}, {0.3, "h"}, {0.5, "Q:"}, {0.7, ""}}));
    EXPECT_FALSE(lumi_tools::read_label_file(bad, &m, "", labels, error));
    EXPECT_EQ(error, bad + ":36: the symbol \"Q:\" is not in the mapping " + kXsampa);
    // An IPA tier read with the X-SAMPA mapping.
    const std::string ipa = write("ipa.TextGrid", short_format({{0.2, ""}, {0.4, "ɛ"}, {0.6, ""}}));
    EXPECT_FALSE(lumi_tools::read_label_file(ipa, &m, "", labels, error));
    EXPECT_NE(error.find(ipa + ":"), std::string::npos) << error;
    EXPECT_NE(error.find("\"ɛ\""), std::string::npos) << error;
    // A tier that is not there, and a TextGrid without a mapping.
    const std::string good =
        write("good.TextGrid", long_format({{0.2, ""}, {0.4, "a"}, {0.6, ""}}));
    EXPECT_FALSE(lumi_tools::read_label_file(good, &m, "phonemes", labels, error));
    EXPECT_NE(error.find("no interval tier \"phonemes\" (tiers: \"words\", \"phones\")"),
              std::string::npos)
        << error;
    EXPECT_FALSE(lumi_tools::read_label_file(good, nullptr, "", labels, error));
    EXPECT_NE(error.find("--phone-map"), std::string::npos) << error;
    // A mapping row giving a phone the voice lacks.
    const std::string map = write("bad.tsv", "a\taa\nE\tx\n");
    EXPECT_FALSE(lumi_tools::load_textgrid_mapping(map, m, error));
    EXPECT_NE(error.find("\"x\", which is not a phone of the voice"), std::string::npos) << error;
}

TEST(TextGrid, TheCommittedIpaMappingIsWhatTheGeneratorMakes) {
    std::string text, error;
    ASSERT_TRUE(lumi_tools::ipa_mapping_text(
        std::string(LUMI_SOURCE_DIR) + "/data/iceprondict/sampa_ipa_single.tsv", kXsampa, text,
        error))
        << error;
    EXPECT_EQ(text, lumi_test::file_text(kIpa))
        << "regenerate with: build/lumi voice ipa-mapping -o data/iceprondict/ipa_to_phones.tsv";
}

TEST(TextGrid, TheBuilderReadsTextGridsThroughTheMapping) {
    // "kona" rendered by espeak-ng, its phones written as an X-SAMPA tier.
    std::string error;
    auto renderer = espeak_render::Renderer::open(espeak_render::Options{}, &error);
    ASSERT_NE(renderer, nullptr) << error;
    espeak_render::Rendering r;
    ASSERT_TRUE(renderer->render({{"pau"}, {"k", "oo1", "-", "n", "a"}, {"pau"}}, &r, &error))
        << error;
    const char *symbols[] = {"", "k_h", "O:", "n", "a", ""};
    ASSERT_EQ(r.phones.size(), 6u);
    std::vector<Interval> tier;
    for (size_t i = 0; i < r.phones.size(); ++i)
        tier.push_back({static_cast<double>(r.phones[i].end) / r.sample_rate, symbols[i]});
    const std::string dir = lumi_test::temp_dir("tgcorpus");
    std::ofstream(dir + "/kona.TextGrid") << long_format(tier);
    std::ofstream(dir + "/kona.txt") << "kona\n";
    ASSERT_TRUE(lumi_tools::write_wav(dir + "/kona.wav", r.samples, r.sample_rate, error));

    lumi_tools::VoiceBuildOptions opt;
    opt.corpus_dir = dir;
    opt.out_dir = lumi_test::temp_dir("tgvoice");
    opt.coding = lumi_tools::Coding::kRaw;
    opt.phone_map = kXsampa;
    voice *language = voice_without_database();
    lumi_tools::VoiceBuildSummary s;
    EXPECT_TRUE(lumi_tools::build_voice(opt, language, s, error)) << error;
    EXPECT_EQ(s.recordings, 1u);
    EXPECT_EQ(s.structured, 1u);  // the text reads as the mapped phones
    EXPECT_EQ(s.units, 5u);
    // Without the mapping the build stops and says why.
    opt.phone_map.clear();
    EXPECT_FALSE(lumi_tools::build_voice(opt, language, s, error));
    EXPECT_NE(error.find("kona.TextGrid: a TextGrid needs a phone mapping"), std::string::npos)
        << error;
    unregister_voice(language);
}

}  // namespace
