// Keeping pictures of widgets drawn by the tests: the virtual-display run sets QUORVEL_TEST_OUTPUT
// to the folder that keeps them; other runs draw them into a scratch folder that goes at once.
#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

/// Saves `picture` as `name` in the test output folder. Fails fatally (wrap the call in
/// ASSERT_NO_FATAL_FAILURE) for an empty picture or a folder that cannot be made.
inline void keepTestPicture(const QImage& picture, const QString& name)
{
    ASSERT_FALSE(picture.isNull());
    QTemporaryDir scratch;
    const QString folder = qEnvironmentVariableIsSet("QUORVEL_TEST_OUTPUT")
        ? qEnvironmentVariable("QUORVEL_TEST_OUTPUT")
        : scratch.path();
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
}
