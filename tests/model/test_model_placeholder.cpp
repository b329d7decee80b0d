/*
 * Holds a single test that passes whenever this program builds and links.
 */
#include <gtest/gtest.h>
TEST(modelBuild, Links) { SUCCEED(); }
