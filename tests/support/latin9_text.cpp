/*
 * Converts test literals; a failed conversion is recorded without stopping the test.
 */
#include "support/latin9_text.h"

#include <gtest/gtest.h>

#include "latin9.h"

namespace lumi_test {

std::string latin9(const char *utf8) {
    std::string out;
    EXPECT_TRUE(utf8_to_latin9(utf8, &out)) << utf8;
    return out;
}

}  // namespace lumi_test
