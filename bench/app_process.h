// What the benchmarks that start the real application share: a home of its own for the process
// (configuration, data and the single-instance socket), the test channel to ask it things, its
// memory read from /proc, and a series of figures with its median beside a floor's.
// QUORVEL_EXECUTABLE names the app binary (a compile definition of the benchmark).
#pragma once

#include "app/single_instance.h"
#include "proc_status.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <unistd.h>

/// A positive whole number from the environment (how many documents, runs or processors a benchmark
/// uses), else `fallback`.
inline int benchSetting(const char* name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

struct Series {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double low() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double high() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

inline void printRatio(const char* what, const Series& ours, const Series& floor, const char* unit)
{
    if (ours.values.empty() || floor.values.empty() || floor.median() <= 0) {
        std::printf("%s: not measured\n", what);
        return;
    }
    std::printf("%s: app %.4g %s (%.4g-%.4g), floor %.4g %s (%.4g-%.4g), ratio %.2fx\n", what, ours.median(), unit,
        ours.low(), ours.high(), floor.median(), unit, floor.low(), floor.high(), ours.median() / floor.median());
}

/// A home of its own for the app: configuration, data (the private data folder) and the runtime
/// folder with the single-instance socket.
struct Home {
    QTemporaryDir dir;
    /// Where the test channel's answers go: in memory where the machine has /dev/shm. A poll makes
    /// and removes a file each time, and on disk every removed file is an inode that the file
    /// system skips for a while when the app makes its files beside them.
    QTemporaryDir answers { QFileInfo(QStringLiteral("/dev/shm")).isWritable()
            ? QStringLiteral("/dev/shm/quorvel-answers-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/quorvel-answers-XXXXXX") };
    QString path(const char* sub) const { return dir.filePath(QString::fromLatin1(sub)); }
    QString answerPath(const char* name) const { return answers.filePath(QString::fromLatin1(name)); }
    QString socket() const { return path("run") + QStringLiteral("/quorvel-%1.socket").arg(getuid()); }
    Home()
    {
        for (const char* sub : { "home/.config", "home/.local/share", "home/.cache", "run" })
            QDir().mkpath(path(sub));
        QFile::setPermissions(path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("home/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("home/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("home/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("run"));
        env.insert(QStringLiteral("QUORVEL_TEST_COMMANDS"), QStringLiteral("1"));
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    /// The store the app keeps in its private data folder.
    QString database() const
    {
        QDirIterator it(path("home/.local/share"), { QStringLiteral("database-*.sqlite") }, QDir::Files,
            QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
};

struct Answer {
    bool window = false;
    bool spinner = true;
    int listed = -1;
    qint64 roundTripMs = 0;
};

/// One command through the test channel; nothing when the app does not listen yet. The app confirms
/// a command before it runs it: with `answerWaitMs` the status answer is waited for that long
/// (without, a poll that comes too early reads no answer).
inline std::optional<Answer> ask(
    const Home& home, const QString& command = QStringLiteral("status"), int answerWaitMs = 0)
{
    const QString file = home.answerPath("status.json");
    QFile::remove(file);
    ZRSingleInstance channel(home.socket());
    QElapsedTimer trip;
    trip.start();
    if (!channel.forwardToRunningInstance(
            { QStringLiteral(QUORVEL_EXECUTABLE), QStringLiteral("--test-command"), command + u'|' + file },
            home.path("home"), 600000))
        return std::nullopt;
    Answer answer;
    QElapsedTimer waited;
    waited.start();
    while (command == QLatin1String("status") && !QFile::exists(file) && waited.elapsed() < answerWaitMs)
        QThread::usleep(500);
    answer.roundTripMs = trip.elapsed();
    QFile status(file);
    if (command == QLatin1String("status") && status.open(QIODevice::ReadOnly)) {
        const QJsonObject object = QJsonDocument::fromJson(status.readAll()).object();
        answer.window = object.value(QStringLiteral("window")).toBool();
        answer.spinner = object.value(QStringLiteral("spinner")).toBool(true);
        answer.listed = object.value(QStringLiteral("listed")).toInt(-1);
    }
    return answer;
}

/// The app's heap as its "memory" test command reports it, in MB.
struct Heap {
    double inUse = 0; ///< handed out by the allocator
    double keptFree = 0; ///< freed but kept by the allocator
    double sqlite = 0; ///< SQLite's part of what is in use (page caches above all)
};

inline std::optional<Heap> askHeap(const Home& home)
{
    const QString file = home.answerPath("memory.json");
    QFile::remove(file);
    ZRSingleInstance channel(home.socket());
    if (!channel.forwardToRunningInstance(
            { QStringLiteral(QUORVEL_EXECUTABLE), QStringLiteral("--test-command"), QStringLiteral("memory|") + file },
            home.path("home"), 600000))
        return std::nullopt;
    // The app runs a forwarded command in its event loop, after confirming it.
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(file) && waited.elapsed() < 60000)
        QThread::msleep(5);
    QFile answer(file);
    if (!answer.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(answer.readAll()).object();
    constexpr double mb = 1024.0 * 1024.0;
    return Heap { object.value(QStringLiteral("heapInUse")).toDouble() / mb,
        object.value(QStringLiteral("heapFree")).toDouble() / mb,
        object.value(QStringLiteral("sqlite")).toDouble() / mb };
}
