/*
 * Checks that the part of a key path after its last dot is returned, and a dash for a null string.
 */
#include "browse/detail_values.h"

#include <gtest/gtest.h>

TEST(DetailKeyPaths, TheLastComponentNamesTheField)
{
    EXPECT_EQ(zrLastKeyPathComponent(QStringLiteral("representedObject.tax")), QStringLiteral("tax"));
    EXPECT_EQ(zrLastKeyPathComponent(QStringLiteral("gross")), QStringLiteral("gross"));
    EXPECT_EQ(zrLastKeyPathComponent(QString()), QStringLiteral("-"));
}
