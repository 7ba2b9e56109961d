// The voice's phone set for people: every phone with its class in words and
// an example word that holds it. Printed by `lumi phones --list` and kept as
// a table in docs/voice_builder.md.
#pragma once

#include <string>
#include <vector>

namespace lumi_tools {

struct PhoneInfo {
    std::string name;     // the voice's phone name
    std::string kind;     // e.g. "vowel, long" or "plosive, aspirated"
    std::string example;  // an Icelandic word (UTF-8) whose reading holds the phone; "" for pau
};

// All phones of the voice's phone set, in its order; the class comes from
// the phone's features.
std::vector<PhoneInfo> phone_inventory();

// The inventory as a Markdown table (phone, class, example), one row per
// phone, ending in a newline.
std::string phone_inventory_markdown();

}  // namespace lumi_tools
