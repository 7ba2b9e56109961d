// Drives the X-SAMPA conversion with arbitrary bytes: every input converts,
// and every phone of the result is a phone of the voice or a syllable mark.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/val.h"
#include "lang/xsampa.h"
#include "unitsel/phoneset.h"

using namespace lumi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    val *phones = xsampa_to_xketra_func(text.c_str());
    const phoneset *ps = voice_phoneset();
    for (const val *c = phones; c != nullptr; c = list_tail(c)) {
        std::string name = value_as_string(list_head(c));
        if (name == "-") continue;
        if (!name.empty() && name.back() == '1') name.pop_back();
        if (phoneset_phone_index(ps, name.c_str()) < 0) std::abort();
    }
    value_release(phones);
    return 0;
}
