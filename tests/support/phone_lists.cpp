#include "support/phone_lists.h"

#include <sstream>

#include "core/val.h"

namespace lumi_test {

val *make_phone_list(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    val *list = nullptr;
    for (auto it = words.rbegin(); it != words.rend(); ++it)
        list = list_cons(make_string_value(it->c_str()), list);
    return list;
}

std::string join_phone_list(const val *list) {
    std::string out;
    for (const val *c = list; c != nullptr; c = list_tail(c)) {
        if (!out.empty()) out += ' ';
        out += value_as_string(list_head(c));
    }
    return out;
}

const val *list_cell_at(const val *list, int index) {
    const val *c = list;
    for (int i = 0; i < index && c != nullptr; ++i) c = list_tail(c);
    return c;
}

}  // namespace lumi_test
