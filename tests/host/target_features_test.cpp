// The records of an utterance's segments are the same whether each segment
// walks its phrase or the recorder counts every phrase once.
#include "host/target_features.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/utterance.h"
#include "plugin/voice.h"
#include "host/targets.h"
#include "host/utterance_builder.h"
#include "support/latin9_text.h"
#include "unitsel/phoneset.h"
#include "voice_is_lumi.h"

using namespace lumi;

// Each text is built into an utterance, and every segment in it is read twice, by segment_record
// and by one recorder made for the whole utterance.
TEST(SegmentRecorder, GivesTheRecordsOfTheWalkingReader) {
    voice *v = voice_without_database();
    // Handed by address to both readers as the context of PhoneTable::lookup, so it has to outlive
    // the loops.
    const lumi_host::PhoneTable phones(voice_phoneset());
    const char *texts[] = {
        "Góðan daginn.",
        "Klukkan er 14:05, hitinn er 3 gráður og vindurinn er hægur.",
        "Hvar er hún? Hún kom heim, fór að sofa, vaknaði og fór aftur út.",
        "Ætlarðu að koma í kvöld eða á morgun?",
        "Á laugardaginn var bjart veður í Reykjavík og um 2.500 manns komu saman á Austurvelli "
        "klukkan 14:30 þar sem börnin léku sér á grasinu meðan foreldrarnir drukku kaffi",
    };
    // Counted over all the texts, so that the check after the loop fails if hardly any segments
    // were compared.
    size_t segments = 0;
    for (const char *t : texts) {
        utterance *utt = lumi_host::build_utterance(v, lumi_test::latin9(t).c_str());
        ASSERT_NE(utt, nullptr);
        const lumi_host::SegmentRecorder recorder(utt);
        for (item *s = utterance_relation(utt, "Segment")->head; s; s = item_next(s), ++segments) {
            const lumi_host::PhoneRecord a =
                lumi_host::segment_record(s, lumi_host::PhoneTable::lookup, &phones);
            const lumi_host::PhoneRecord b =
                recorder.record(s, lumi_host::PhoneTable::lookup, &phones);
            // The whole record is compared, padding included, so both readers have to set every
            // byte alike and not just the fields.
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0)
                << t << ": " << item_feature_string(s, "name");
        }
        utterance_delete(utt);
    }
    EXPECT_GT(segments, 200u);
    unregister_voice(v);
}
