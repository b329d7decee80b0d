/*
 * Checks how a library's info.json is read, judged and written, using real files in temporary
 * folders. readInfoFile turns a folder or file path into an optional record, and
 * checkInfoFileForOpening turns that optional into a verdict, where no value means the library may
 * be opened. The writing tests go the other way and read their output back, both as a record and
 * as raw bytes. Where log lines are counted, a LogCapture is made after the set-up, so that it
 * holds just what the calls under test wrote.
 */
#include "library/sync_info_file.h"

#include "library/document_read_error.h"
#include "log_capture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The text must end in the closing brace: the oversized variant below chops off that one byte,
// appends a padding member and closes the object again.
const char* kValid = R"({"apiVersion":3,"workspaceId":"0a1b2c3d4e5f6g7h8j9k0m1n2p","workspaceType":"quorvel2",
    "createClientId":"c1","createDate":1700000000})";

// Returns void because a fatal assertion needs it. Such an assertion leaves just this helper, so
// the calling test goes on after a failed open.
void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A file that cannot be opened gives empty bytes, the same as an empty file.
QByteArray readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Reading and judging are separate stages. A number such as apiVersion 4 still decodes and is then
// refused as newer, while the text "3" fails to decode at all. Each unreadable row ends as
// invalidFormat, because the check receives an empty optional.
TEST(SyncInfoFile, VariantsAndWhatTheOpeningMakesOfThem)
{
    using E = DocumentReadError;
    // Another machine's file: one far larger than any description is never read into memory.
    const QByteArray oversized = QByteArray(kValid).chopped(1) + R"(,"padding":")" + QByteArray(2 << 20, 'x') + "\"}";
    struct Case {
        const char* name;
        // A plain pointer, so the oversized array must outlive the table. Its 2 << 20 padding
        // bytes (2097152) sit in otherwise valid JSON, which leaves size as the reason for
        // refusal.
        const char* json; // nullptr: no file at all
        // Whether the file decodes into a record, even one that the opening then refuses.
        bool readable;
        std::optional<E> verdict;
    } cases[] = {
        { "apiVersion 3", kValid, true, std::nullopt },
        { "apiVersion 2",
            R"({"apiVersion":2,"workspaceId":"abc","workspaceType":"quorvel2","createClientId":"c","createDate":1})",
            true, std::nullopt },
        { "apiVersion 1",
            R"({"apiVersion":1,"workspaceId":"abc","workspaceType":"quorvel2","createClientId":"c","createDate":1})",
            true, std::nullopt },
        { "apiVersion 4",
            R"({"apiVersion":4,"workspaceId":"abc","workspaceType":"quorvel2","createClientId":"c","createDate":1})",
            true, E::newerVersionRequired },
        { "apiVersion as text",
            R"({"apiVersion":"3","workspaceId":"abc","workspaceType":"quorvel2","createClientId":"c","createDate":1})",
            false, E::invalidFormat },
        { "apiVersion fractional",
            R"({"apiVersion":3.5,"workspaceId":"abc","workspaceType":"quorvel2","createClientId":"c","createDate":1})",
            false, E::invalidFormat },
        { "empty workspaceId",
            R"({"apiVersion":3,"workspaceId":"","workspaceType":"quorvel2","createClientId":"c","createDate":1})", true,
            E::invalidFormat },
        { "path-like workspaceId",
            R"({"apiVersion":3,"workspaceId":"../../x","workspaceType":"quorvel2","createClientId":"c","createDate":1})",
            true, E::invalidFormat },
        { "slash workspaceId",
            R"({"apiVersion":3,"workspaceId":"a/b","workspaceType":"quorvel2","createClientId":"c","createDate":1})",
            true, E::invalidFormat },
        { "other workspaceType",
            R"({"apiVersion":3,"workspaceId":"abc","workspaceType":"quorvel","createClientId":"c","createDate":1})",
            true, E::invalidFormat },
        { "extra members",
            R"({"apiVersion":3,"workspaceId":"abc","workspaceType":"quorvel2","createClientId":"c","createDate":1,
                "future":{"x":[1,2]},"createDeviceId":"d","contentEncryption":0})",
            true, std::nullopt },
        { "missing createDate",
            R"({"apiVersion":3,"workspaceId":"abc","workspaceType":"quorvel2","createClientId":"c"})", false,
            E::invalidFormat },
        { "null createClientId",
            R"({"apiVersion":3,"workspaceId":"abc","workspaceType":"quorvel2","createClientId":null,"createDate":1})",
            false, E::invalidFormat },
        { "wrong kind of optional member",
            R"({"apiVersion":3,"workspaceId":"abc","workspaceType":"quorvel2","createClientId":"c","createDate":1,
                "createDeviceId":7})",
            false, E::invalidFormat },
        { "not an object", "[1,2,3]", false, E::invalidFormat },
        { "not JSON", "{\"apiVersion\":3,", false, E::invalidFormat },
        { "no file", nullptr, false, E::invalidFormat },
        { "over the size limit", oversized.constData(), false, E::invalidFormat },
    };
    // Each row gets its own folder, so the "no file" row cannot find an info.json left by an
    // earlier one.
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        if (c.json)
            writeText(dir.filePath(QStringLiteral("info.json")), c.json);
        // Started after the file is written, so the count below covers the read and the check
        // alone.
        LogCapture capture;
        const std::optional<SyncInfoFile> info = readInfoFile(dir.path());
        EXPECT_EQ(info.has_value(), c.readable) << c.name;
        EXPECT_EQ(checkInfoFileForOpening(info), c.verdict) << c.name;
        if (!c.readable) {
            // A failed read logs exactly one info line. The size is asserted first because first()
            // needs a non-empty list.
            const QStringList lines = capture.messages(ZimLogLevelInfo);
            ASSERT_EQ(lines.size(), 1) << c.name;
            // The message names the path that the caller passed, here the folder, and not the
            // info.json inside it.
            EXPECT_TRUE(
                lines.first().startsWith(QStringLiteral("Error reading file: ") + dir.path() + QLatin1Char(' ')))
                << c.name;
        }
    }
}

// The folder, the file itself and the result of infoFileUrl must all lead to the same record.
TEST(SyncInfoFile, ReadsFromThePackageOrTheFileItself)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeText(dir.filePath(QStringLiteral("info.json")), kValid);
    const std::optional<SyncInfoFile> fromFolder = readInfoFile(dir.path());
    ASSERT_TRUE(fromFolder.has_value());
    EXPECT_EQ(readInfoFile(dir.filePath(QStringLiteral("info.json"))), fromFolder);
    EXPECT_EQ(readInfoFile(infoFileUrl(dir.path())), fromFolder);
    EXPECT_EQ(fromFolder->workspaceId, QStringLiteral("0a1b2c3d4e5f6g7h8j9k0m1n2p"));
    EXPECT_EQ(fromFolder->createDate, 1700000000);
    // kValid leaves this member out, and that reads as no value instead of an empty string.
    EXPECT_FALSE(fromFolder->createDeviceId.has_value());

    // Having no path is silent at every level, unlike a missing file, which logs an info line.
    LogCapture capture;
    EXPECT_FALSE(readInfoFile(std::nullopt).has_value());
    EXPECT_FALSE(infoFileUrl(std::nullopt).has_value());
    EXPECT_TRUE(capture.lines().isEmpty());
}

// The writer takes the workspace id as given: one with slashes is written and read back, although
// the check for opening refuses such an id.
TEST(SyncInfoFile, NewFileHasSixSortedMembers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("info.json"));
    // The times are whole seconds and may all be equal, so both bounds below are inclusive.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    writeNewInfoFile(path, QStringLiteral("ws/with/slash"), QStringLiteral("client"));
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    const std::optional<SyncInfoFile> info = readInfoFile(path);
    ASSERT_TRUE(info.has_value());
    EXPECT_GE(info->createDate, before);
    EXPECT_LE(info->createDate, after);
    EXPECT_EQ(info->createDeviceId, deviceId());
    EXPECT_EQ(deviceId().size(), 26);
    // The device id is also kept in the settings under "did", and must match the one written to
    // the file.
    EXPECT_EQ(QSettings().value(QStringLiteral("did")).toString(), deviceId());

    // Compared byte for byte: sorted keys, two-space indent, a space before each colon, unescaped
    // slashes and no newline at the end. The date comes from the file just read, as the test
    // cannot know it beforehand.
    const QByteArray expected = "{\n"
                                "  \"apiVersion\" : 3,\n"
                                "  \"createClientId\" : \"client\",\n"
                                "  \"createDate\" : "
        + QByteArray::number(info->createDate)
        + ",\n"
          "  \"createDeviceId\" : \""
        + deviceId().toUtf8()
        + "\",\n"
          "  \"workspaceId\" : \"ws/with/slash\",\n"
          "  \"workspaceType\" : \"quorvel2\"\n"
          "}";
    EXPECT_EQ(readText(path), expected);
}

// The record is written as it stands: apiVersion 2 is not raised to 3, and the absent device id
// stays absent after the round trip.
TEST(SyncInfoFile, WritingKeepsOptionalMembersAndFailsIntoMissingFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SyncInfoFile info { 2, QStringLiteral("w"), QStringLiteral("quorvel2"), QStringLiteral("c"), 5, std::nullopt, 0,
        1 };
    const QString path = dir.filePath(QStringLiteral("info.json"));
    ASSERT_TRUE(writeInfoFile(path, info));
    EXPECT_EQ(readInfoFile(path), info);
    EXPECT_TRUE(readText(path).indexOf("contentCompression") < readText(path).indexOf("contentEncryption"));

    LogCapture capture;
    // The parent folder does not exist. writeInfoFile must report failure and leave it uncreated,
    // whereas writeSyncStatus makes its folders.
    const QString missing = dir.filePath(QStringLiteral("nowhere/info.json"));
    EXPECT_FALSE(writeInfoFile(missing, info));
    EXPECT_TRUE(
        capture.contains(QStringLiteral("Error writing file ") + missing + QLatin1Char(' '), ZimLogLevelWarning));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("nowhere"))));
    writeNewInfoFile(missing, QStringLiteral("w"), QStringLiteral("c")); // only logged
}
