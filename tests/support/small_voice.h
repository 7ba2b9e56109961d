// A small voice built for the host tests: a few short Icelandic sentences
// read by the voice, rendered with espeak-ng from the voice's own phones and
// built into a voice database with the voice builder.
#pragma once

#include <string>
#include <vector>

#include "voice_builder.h"

namespace lumi_test {

// The sentences of the small voice's recordings, in ISO-8859-15, one
// recording each.
const std::vector<std::string> &small_voice_sentences();

// The voice directory of the small voice in the given coding, built once per
// test process (under the test temp dir). Fails the test when espeak-ng or
// the builder fails.
const std::string &small_voice(lumi_tools::Coding coding = lumi_tools::Coding::kRaw);

// The same voice (raw coding) written as builds did before units kept
// margins: no "margin" directory entry, units cut at their edges.
const std::string &small_voice_without_margins();

}  // namespace lumi_test
