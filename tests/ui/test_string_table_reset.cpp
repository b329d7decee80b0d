// The string table is process-wide. Tests that load it for their texts or pictures would leave the
// texts to every test after them, which expect the keys when the binary runs all its cases in one
// process; so each test ends without it.
#include "zimkit/string.h"

#include <gtest/gtest.h>

namespace {

class StringTableReset : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { lcClearStrings(); }
};

// Listeners appended before the run hear every test.
const bool stringTableResetInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new StringTableReset);
    return true;
}();

} // namespace
