/*
 * Holds the expected feature names as one list, built on the first call and returned by reference
 * from then on. Position matters as much as the name: a feature added to registration belongs here
 * at the point where it is set, not at the end, and the count in the header changes with it.
 */
#include "support/voice_features.h"

namespace lumi_test {

const std::vector<std::string> &voice_feature_order() {
    static const std::vector<std::string> order = {
        "name",
        "voxdbname",
        "checksum",
        "voxdb_format",
        "vox_lexicon",
        "duration_stretch",
        "duration_func",
        "zdur_cart",
        "sample_rate",
        "diphonedb",
        "pitchmarks_on_fly",
        "diphone_graph_func",
        "viterbi_beam",
        "language_code",
        "voice_name",
        "voice_gender",
        "voice_age",
        "encoding",
        "language_name",
        "phoneset",
        "silence",
        "text_postpunctuation",
        "text_prepunctuation",
        "text_singlecharsymbols",
        "text_whitespace",
        "sentence_boundary_func",
        "tokentowords_func",
        "wordtosegments_func",
        "syl_boundaries_func",
        "postlex_func",
        "xsampa_to_xketra_func",
        "xketra_to_xsampa_rules",
        "xketra_stress_info",
        "phrasesylendtone_func",
        "eng_version",
    };
    return order;
}

}  // namespace lumi_test
