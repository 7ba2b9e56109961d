/*
 * Loads the standard dictionary through the phone mapping on the first call and keeps it in a
 * local static, so later calls return the same entries.
 */
#include "support/pron_dictionary.h"

namespace lumi_test {

namespace {

const std::string kDir = std::string(LUMI_SOURCE_DIR) + "/data/iceprondict/";

}  // namespace

std::string pron_mapping_path() { return kDir + "to_phones.tsv"; }

const std::vector<lumi_pron::PronEntry> &pron_dictionary() {
    static const std::vector<lumi_pron::PronEntry> entries =
        lumi_pron::load_pron_dictionary(kDir + "dictionaries/ice_pron_dict_standard_clear.csv",
                                        lumi_pron::load_phone_mapping(pron_mapping_path()));
    return entries;
}

}  // namespace lumi_test
