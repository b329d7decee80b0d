/*
 * A test that always succeeds, showing that the test program builds and runs.
 */
#include <gtest/gtest.h>
TEST(ZimKitBuild, Links) { SUCCEED(); }
