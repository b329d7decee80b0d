/*
 * Starts two copies of one program and checks the text listing running programs: its line layout,
 * one line per executable, start times in UTC and sorting without regard to case. The test's own
 * process serves as a known entry.
 */
#include <gtest/gtest.h>

#include "zimkit/running_programs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>

TEST(RunningPrograms, OneLinePerExecutableOfThisUserWithItsEarliestStartSorted)
{
    // Two copies of one program share a line.
    QProcess sleepers[2];
    for (QProcess& sleeper : sleepers) {
        sleeper.start(QStringLiteral("sleep"), { QStringLiteral("30") });
        ASSERT_TRUE(sleeper.waitForStarted());
    }
    // Taken while both copies run. They are stopped before the first check that could leave the
    // test early.
    const QStringList lines = zimRunningProgramsList().split(u'\n');
    for (QProcess& sleeper : sleepers) {
        sleeper.kill();
        sleeper.waitForFinished();
    }

    const QString self = QCoreApplication::applicationFilePath();
    QStringList executables;
    QString ownLine;
    for (const QString& line : lines) {
        // A line reads: name, a blank, " | ", the path, "@(), " and the start time. The offsets 3
        // and 5 are the lengths of these two separators.
        const qsizetype bar = line.indexOf(QStringLiteral(" | "));
        const qsizetype at = line.lastIndexOf(QStringLiteral("@(), "));
        ASSERT_TRUE(bar > 0 && at > bar) << line.toStdString();
        const QString executable = line.mid(bar + 3, at - bar - 3);
        executables.append(executable);
        EXPECT_FALSE(executable.startsWith(QLatin1String("/usr/lib/"))) << line.toStdString();
        EXPECT_EQ(line.left(bar), QFileInfo(executable).fileName() + u' ') << "name and an empty version";
        if (executable == self)
            ownLine = line;
    }
    ASSERT_FALSE(ownLine.isEmpty()) << "this test's own program is listed";
    EXPECT_EQ(std::count_if(executables.begin(), executables.end(),
                  [](const QString& e) { return e.endsWith(QLatin1String("/sleep")); }),
        1);
    QDateTime started = QDateTime::fromString(
        ownLine.mid(ownLine.lastIndexOf(QStringLiteral("@(), ")) + 5), QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    ASSERT_TRUE(started.isValid()) << ownLine.toStdString();
    // The format takes +0000 as plain text, so the parsed time counts as local until the zone is
    // set, which keeps the clock reading.
    started.setTimeZone(QTimeZone::utc());
    EXPECT_LE(started.toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch() + 1);
    EXPECT_EQ(QSet<QString>(executables.begin(), executables.end()).size(), executables.size()) << "one line each";
    QStringList sorted = lines;
    std::sort(sorted.begin(), sorted.end(),
        [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(lines, sorted);
}
