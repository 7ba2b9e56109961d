// The tools' heavier libraries, loaded the first time a tool needs them:
// libsndfile (with its codecs), soxr (with OpenMP) and espeak-ng (with its
// audio chain) are needed only to read recordings and to render the demo
// corpus, so `lumi say` and the other commands start without loading them.
// Each table holds the library's own calls (their types come from its
// header); null when the library cannot be loaded, with the reason in
// `error`. Loading is thread-safe.
#pragma once

#include <espeak-ng/speak_lib.h>
#include <sndfile.h>
#include <soxr.h>

#include <string>

namespace lumi_tools {

struct SndfileCalls {
    decltype(&::sf_open) open;
    decltype(&::sf_open_virtual) open_virtual;
    decltype(&::sf_strerror) strerror;
    decltype(&::sf_readf_short) readf_short;
    decltype(&::sf_readf_float) readf_float;
    decltype(&::sf_write_short) write_short;
    decltype(&::sf_close) close;
};

struct SoxrCalls {
    decltype(&::soxr_io_spec) io_spec;
    decltype(&::soxr_quality_spec) quality_spec;
    decltype(&::soxr_oneshot) oneshot;
};

struct EspeakCalls {
    decltype(&::espeak_Initialize) Initialize;
    decltype(&::espeak_SetVoiceByName) SetVoiceByName;
    decltype(&::espeak_SetParameter) SetParameter;
    decltype(&::espeak_SetSynthCallback) SetSynthCallback;
    decltype(&::espeak_Synth) Synth;
    decltype(&::espeak_Terminate) Terminate;
};

const SndfileCalls *sndfile_calls(std::string *error = nullptr);
const SoxrCalls *soxr_calls(std::string *error = nullptr);
const EspeakCalls *espeak_calls(std::string *error = nullptr);

}  // namespace lumi_tools
