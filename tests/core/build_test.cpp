// The plug-in library is built and its public header is usable from C++.
#include <gtest/gtest.h>

#include "voice_is_lumi.h"

TEST(PublicHeader, RecordsHaveNaturalLayout) {
    EXPECT_EQ(sizeof(val), 16u);
    EXPECT_EQ(offsetof(val, v), 8u);
    EXPECT_EQ(sizeof(val_cons), 16u);
    EXPECT_EQ(sizeof(utterance), 4 * sizeof(void *));
    EXPECT_EQ(sizeof(item), 6 * sizeof(void *));
}
