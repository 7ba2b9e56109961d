// The phone set for people: every phone once, its example word read by the
// voice with that phone in it, and the table in docs/voice_builder.md is the
// generator's output.
#include "phone_inventory.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "core/val.h"
#include "lang/lexicon.h"
#include "latin9.h"
#include "phone_list_text.h"
#include "support/files.h"
#include "support/tool_run.h"
#include "unitsel/phoneset.h"

using namespace lumi;

namespace {

TEST(PhoneInventory, EveryPhoneOnceWithAnExampleThatHoldsIt) {
    const auto inventory = lumi_tools::phone_inventory();
    const phoneset *ps = voice_phoneset();
    // Equal counts here and the set of names checked at the end together show that no phone is
    // missing or doubled; a repeated name would make the set smaller than the inventory.
    ASSERT_EQ(inventory.size(), static_cast<size_t>(ps->num_phones));
    std::set<std::string> names;
    for (const auto &p : inventory) {
        names.insert(p.name);
        EXPECT_FALSE(p.kind.empty()) << p.name;
        // Silence has no example word to read, so its kind is checked and the reading below is
        // skipped.
        if (p.name == "pau") {
            EXPECT_EQ(p.kind, "silence");
            continue;
        }
        std::string latin;
        // The example is kept as UTF-8, but the lexicon is asked with Latin-9 bytes, so a word
        // that can't be converted stops the test here.
        ASSERT_TRUE(utf8_to_latin9(p.example, &latin)) << p.name;
        val *phones = lex::word_segments(ps, latin.c_str());
        // The stream takes its own copy of the text, so the list can be released before the phones
        // are read.
        std::istringstream reading(lumi_tools::phone_list_text(phones));
        value_release(phones);
        bool found = false;
        // Trailing stress digits are dropped before the comparison, so a1 in the reading counts as
        // the phone a.
        for (std::string ph; reading >> ph;) {
            while (!ph.empty() && ph.back() == '1') ph.pop_back();
            found = found || ph == p.name;
        }
        EXPECT_TRUE(found) << p.name << " is not in the reading of " << p.example;
    }
    EXPECT_EQ(names.size(), inventory.size());
}

TEST(PhoneInventory, ClassesComeFromTheFeatures) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"aa", "vowel, long, open, central"}, {"ooe", "vowel, long, open-mid, front rounded"},
        {"p", "plosive, labial, aspirated"},  {"b", "plosive, labial, unaspirated"},
        {"nh", "nasal, dental, voiceless"},   {"j", "glide, palatal, voiced"},
    };
    const auto inventory = lumi_tools::phone_inventory();
    for (const auto &[phone, kind] : cases) {
        auto it = std::find_if(inventory.begin(), inventory.end(),
                               [&](const auto &p) { return p.name == phone; });
        // This must stop the test before the iterator is used, as a phone that isn't found gives
        // end().
        ASSERT_NE(it, inventory.end());
        EXPECT_EQ(it->kind, kind) << phone;
    }
}

TEST(PhoneInventory, TheDocsTableIsTheGeneratorsOutput) {
    const std::string doc =
        lumi_test::file_text(std::string(LUMI_SOURCE_DIR) + "/docs/voice_builder.md");
    // The generated table has to appear in the document as one unbroken run, so a changed space or
    // row order fails too.
    EXPECT_NE(doc.find(lumi_tools::phone_inventory_markdown()), std::string::npos)
        << "docs/voice_builder.md should hold:\n"
        << lumi_tools::phone_inventory_markdown();
}

TEST(PhoneInventory, LumiPhonesListPrintsTheTable) {
    const auto r = lumi_test::run_command(std::string(LUMI_BINARY_DIR) + "/lumi phones --list");
    EXPECT_EQ(r.status, 0);
    // The first line is compared with its newline. Its tab-separated fields are phone, kind,
    // example and reading.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "a\tvowel, short, open, central\tbarn\tb a1 r d nh\n");
    // One newline for each phone also means that no heading line is printed.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), voice_phoneset()->num_phones);
    // The silence row keeps its tabs with the example and reading left empty, so its field count
    // matches the other rows.
    EXPECT_NE(r.out.find("\npau\tsilence\t\t\n"), std::string::npos);
    // A word after --list is a usage error with status 2; its message on stderr is discarded to
    // keep the test log readable.
    EXPECT_EQ(lumi_test::run_command(std::string(LUMI_BINARY_DIR) +
                                     "/lumi phones --list kona 2>/dev/null")
                  .status,
              2);
}

}  // namespace
