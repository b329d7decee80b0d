/*
 * Passes as soon as the test program links and runs.
 */
#include <gtest/gtest.h>
TEST(storeBuild, Links) { SUCCEED(); }
