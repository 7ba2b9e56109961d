/*
 * Converts between blank-separated text and the linked list values that hold phone names.
 */
#include "phone_list_text.h"

#include <sstream>
#include <vector>

#include "core/val.h"

using namespace lumi;

namespace lumi_tools {

val *make_phone_list(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    val *list = nullptr;
    // list_cons adds at the front, so the words go in last to first and the list keeps the text's
    // order.
    for (auto it = words.rbegin(); it != words.rend(); ++it)
        list = list_cons(make_string_value(it->c_str()), list);
    return list;
}

std::string phone_list_text(const val *list) {
    std::string out;
    for (const val *c = list; c != nullptr; c = list_tail(c)) {
        if (!out.empty()) out += ' ';
        out += value_as_string(list_head(c));
    }
    return out;
}

}  // namespace lumi_tools
