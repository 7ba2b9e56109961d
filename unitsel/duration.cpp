// The duration model.
#include "unitsel/duration.h"

#include <algorithm>
#include <cstring>

#include "core/featpath.h"
#include "core/utterance.h"
#include "core/val.h"
#include "unitsel/cart.h"

namespace lumi {

namespace {

constexpr float kMinorPause = 0.2f;
constexpr float kMajorExtra = 0.05f;
constexpr float kInnerExtra = 0.1f;
constexpr float kMinStartLen = 0.01f;
constexpr float kMsPerSecond = 1000.0f;

// The length of a pause segment.
float pause_duration(const features *settings, const item *s, float base) {
    const item *prev = item_prev(s);
    if (prev == nullptr) {
        float start = featureset_float_default(settings, "pause_start_len", kPauseStartLen);
        // The setting can only shorten the first pause: 0.2 is cut to 0.050004 and 0 is raised to
        // 0.01.
        return std::clamp(start, kMinStartLen, kPauseStartLen);
    }
    const char *phrase = path_string(prev, "R:SylStructure.parent.parent.R:Phrase.parent.name");
    // The phrase of the segment before decides: unless it is named "BB", the pause is a fixed 0.2
    // s and neither setting matters.
    if (std::strcmp(phrase, "BB") != 0) return kMinorPause;
    // With default settings a pause after "BB" lasts 0.4 s at the end of the list and 0.5 s when
    // segments follow.
    float d = base + kMajorExtra;
    if (item_next(s) != nullptr) return d + kInnerExtra;
    // The final pause makes up for a short start.
    float start = featureset_float_default(settings, "pause_start_len", kPauseStartLen);
    // The lower limit matches the clamp of the first pause, so what the start loses is added here:
    // a setting of 0.02 gives 0.030004 s more. A setting above the default adds nothing.
    if (start <= kPauseStartLen) d = d + (kPauseStartLen - std::max(start, kMinStartLen));
    return d;
}

}  // namespace

utterance *duration_func(utterance *utt) {
    const features *settings = utt->features;
    const zdur_cart *tree = nullptr;
    const cart *general = nullptr;
    const dur_stat *const *stats = nullptr;
    if (featureset_has(settings, "zdur_cart")) {
        tree = zdur_cart_of(featureset_get(settings, "zdur_cart"));
    } else {
        general = cart_of(featureset_get(settings, "dur_cart"));
        stats = dur_stats_of(featureset_get(settings, "dur_stats"));
    }
    float base = featureset_float_default(settings, "pause_base_len", kPauseBaseLen);

    // Every segment asks the tree's questions: each is made ready once.
    zdur_prepared *ready = tree != nullptr ? zdur_prepared_new_for_segments(tree, utt) : nullptr;
    prepared_path name_path;
    path_prepare(&name_path, "name");
    float end = 0.0f;
    for (item *s = utterance_relation(utt, "Segment")->head; s != nullptr; s = item_next(s)) {
        const char *name = value_as_string(prepared_path_value(&name_path, s));
        float d;
        if (std::strcmp(name, "pau") == 0) {
            d = pause_duration(settings, s, base);
        } else if (tree != nullptr) {
            // The prediction is in whole milliseconds: 85 becomes 0.085 s.
            d = static_cast<float>(static_cast<int16_t>(zdur_cart_predict_prepared(ready, s))) /
                kMsPerSecond;
        } else {
            // The general tree answers in standard deviations: -0.5 with mean 0.08 and stddev 0.02
            // gives 0.07 s.
            float z = value_as_float(cart_predict(s, general));
            const dur_stat *st = dur_stats_find(stats, name);
            d = z * st->stddev + st->mean;
        }
        end += d;
        // Stored before the next segment is predicted, because a question about an earlier
        // segment's duration is answered from these ends.
        item_set_feature_float(s, "end", end);
    }
    zdur_prepared_delete(ready);
    return utt;
}

}  // namespace lumi
