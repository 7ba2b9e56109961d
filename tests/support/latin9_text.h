// ISO-8859-15 test texts written as UTF-8 literals.
#pragma once

#include <string>

namespace lumi_test {

// The ISO-8859-15 bytes of a UTF-8 literal; fails the test when the literal
// has no ISO-8859-15 form.
std::string latin9(const char *utf8);

}  // namespace lumi_test
