#include <gtest/gtest.h>
#include "TalvexData.h"
TEST(Placeholder, EdgeCompOrdersById) { EXPECT_FALSE(TalvexData::edgeComp(tlp::edge(1), tlp::edge(1))); }
