/*
 * Walks value lists cell by cell; strings are copied out before their list is released, and a
 * position past the end gives null.
 */
#include "support/phone_lists.h"

#include "core/val.h"

using namespace lumi;

namespace lumi_test {

std::vector<std::string> take_strings(val *list) {
    std::vector<std::string> out;
    for (const val *c = list; c != nullptr; c = list_tail(c))
        out.push_back(value_as_string(list_head(c)));
    value_release(list);
    return out;
}

const val *list_cell_at(const val *list, int index) {
    const val *c = list;
    for (int i = 0; i < index && c != nullptr; ++i) c = list_tail(c);
    return c;
}

}  // namespace lumi_test
