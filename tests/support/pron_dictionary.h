// The voice's pronunciation dictionary (data/iceprondict), read once per
// test process.
#pragma once

#include <string>
#include <vector>

#include "pron_dict.h"

namespace lumi_test {

// The mapping file from dictionary symbols to the voice's phones.
std::string pron_mapping_path();

// Every entry of the standard dictionary, mapped to the voice's phones and
// sorted by the ISO-8859-15 word.
const std::vector<lumi_pron::PronEntry> &pron_dictionary();

}  // namespace lumi_test
