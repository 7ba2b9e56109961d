// The voice's features in the order in which registration sets them.
#pragma once

#include <string>
#include <vector>

namespace lumi_test {

// The 32 features of the voice and, between "zdur_cart" and
// "diphone_graph_func", the database's "sample_rate", "diphonedb" and
// "pitchmarks_on_fly".
const std::vector<std::string> &voice_feature_order();

}  // namespace lumi_test
