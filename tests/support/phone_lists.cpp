#include "support/phone_lists.h"

#include "core/val.h"

namespace lumi_test {

const val *list_cell_at(const val *list, int index) {
    const val *c = list;
    for (int i = 0; i < index && c != nullptr; ++i) c = list_tail(c);
    return c;
}

}  // namespace lumi_test
