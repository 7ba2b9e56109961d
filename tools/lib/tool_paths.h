// Where the tools find the project's files by default: the data files (the
// pronunciation dictionary and its phone mapping) and the default voice,
// looked up from the running program rather than the current folder, so a
// command works from any folder, in the build tree and installed.
//
// Installed (PREFIX/bin/lumi): PREFIX/share/voice_is_lumi/data/... and
// PREFIX/share/voice_is_lumi/voice. Built (BUILD/lumi): the source tree's
// data/ and BUILD/voice, which scripts/build_voice.sh makes.
#pragma once

#include <string>

namespace lumi_tools {

// The folder of the running program (from /proc/self/exe); "." when it
// cannot be told.
std::string program_dir();

// The project data file `relative` (to data/, e.g. "iceprondict/to_phones.tsv"):
// the installed copy beside the program when there is one, else the source
// tree's. When neither exists, the source tree's path (for the message).
std::string data_file(const std::string &relative);

// The default voice directory: BUILD/voice beside a built program, else the
// installed PREFIX/share/voice_is_lumi/voice when PREFIX/share/voice_is_lumi
// exists; BUILD/voice otherwise.
std::string default_voice_dir();

}  // namespace lumi_tools
