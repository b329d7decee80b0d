// The share helper's hand-off: type and name choices, and real posts into temporary folders.
#include "file_fixture.h"
#include "share/share_handoff.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Sorted by name so that results compare with a fixed list. Hidden files are included, so a stray
// one would make the comparison fail, while subfolders are left out.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(ShareHandOff, TypeAndExtensionOfAnItem)
{
    struct Case {
        QStringList registered;
        QStringList conforming;
        const char* identifier; // nullptr: not taken
        const char* extension;
    };
    // A PDF wins even when an image type is registered before it, while among images the first
    // registered one is taken. With nothing registered, conformance to an image type alone falls
    // back to TIFF. A URL is accepted with an empty extension, and plain text is refused.
    const Case cases[] = {
        { { "public.jpeg", "com.adobe.pdf" }, {}, "com.adobe.pdf", "pdf" }, // a PDF that is also an image
        { { "public.jpeg", "public.png" }, {}, "public.jpeg", "jpeg" },
        { { "public.heic" }, {}, "public.heic", "heic" },
        { {}, { "public.image" }, "public.tiff", "tiff" }, // an image of no known format
        { { "com.apple.mail.email" }, {}, "com.apple.mail.email", "eml" },
        { { "com.apple.mail.emlx" }, {}, "com.apple.mail.emlx", "emlx" },
        { { "public.url" }, {}, "public.url", "" },
        { { "public.plain-text" }, {}, nullptr, nullptr },
        { {}, {}, nullptr, nullptr },
    };
    for (const Case& c : cases) {
        // The last two fields stay empty, as the choice rests on the types alone.
        const std::optional<ShareTypeChoice> choice = shareTypeChoice({ c.registered, c.conforming, {}, {} });
        const std::string label = (c.registered + c.conforming).join(QLatin1Char(',')).toStdString();
        if (!c.identifier) {
            EXPECT_FALSE(choice) << label;
            continue;
        }
        // An assertion rather than an expectation, because the choice is dereferenced next.
        ASSERT_TRUE(choice) << label;
        EXPECT_EQ(choice->identifier, QString::fromLatin1(c.identifier)) << label;
        EXPECT_EQ(choice->extension, QString::fromLatin1(c.extension)) << label;
    }
}

TEST(ShareHandOff, NamesOfCopiesAndTheApplicationIdentifier)
{
    struct Name {
        std::optional<QString> suggested;
        QString extension;
        QString expected;
    };
    // A suggested name is never given the extension: "noextension" stays as it is. Slashes and
    // null characters become "_" and leading dots go, so "../x.pdf" ends as "_x.pdf". If nothing
    // is left, as with "..", the identifier and the extension form the name, and an empty
    // extension still leaves the dot in "ID.".
    const Name names[] = {
        { QStringLiteral("Rechnung März.pdf"), QStringLiteral("pdf"), QStringLiteral("Rechnung März.pdf") },
        { QStringLiteral("noextension"), QStringLiteral("pdf"), QStringLiteral("noextension") },
        { QStringLiteral("../x.pdf"), QStringLiteral("pdf"), QStringLiteral("_x.pdf") },
        { QStringLiteral(".hidden.png"), QStringLiteral("png"), QStringLiteral("hidden.png") },
        { QStringLiteral(".."), QStringLiteral("pdf"), QStringLiteral("ID.pdf") },
        { QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b/c"), QStringLiteral("eml"), QStringLiteral("a_b_c") },
        { std::nullopt, QString(), QStringLiteral("ID.") },
    };
    for (const Name& n : names)
        EXPECT_EQ(shareCopyName(n.suggested, QStringLiteral("ID"), n.extension), n.expected)
            << n.suggested.value_or(QStringLiteral("(none)")).toStdString();

    QTemporaryDir folder;
    // With "a.pdf" and "a 2.pdf" both taken, counting goes on to 3. The number stands before the
    // extension, or at the end when there is none, and a free name is returned unchanged.
    putFile(folder.filePath(QStringLiteral("a.pdf")), "x");
    putFile(folder.filePath(QStringLiteral("a 2.pdf")), "x");
    putFile(folder.filePath(QStringLiteral("README")), "x");
    EXPECT_EQ(shareUniqueName(QDir(folder.path()), QStringLiteral("a.pdf")), QStringLiteral("a 3.pdf"));
    EXPECT_EQ(shareUniqueName(QDir(folder.path()), QStringLiteral("README")), QStringLiteral("README 2"));
    EXPECT_EQ(shareUniqueName(QDir(folder.path()), QStringLiteral("b.pdf")), QStringLiteral("b.pdf"));

    // The application's identifier is the helper's without its last dotted part: "a.b.c.d" gives
    // "a.b.c". Without a dot there is no application to name and the result is empty.
    for (const auto& [helper, application] : { std::pair { "a.b.c.d", "a.b.c" },
             std::pair { "quorvel.share", "quorvel" }, std::pair { "nodot", "" }, std::pair { "", "" } })
        EXPECT_EQ(shareApplicationIdentifier(QString::fromLatin1(helper)), QString::fromLatin1(application)) << helper;
    // Ties the real constant to the rule above. Changing the helper's identifier so that its front
    // part is no longer "quorvel" breaks this.
    EXPECT_EQ(shareApplicationIdentifier(kShareHelperIdentifier.toString()), QStringLiteral("quorvel"));
}

TEST(ShareHandOff, APostCopiesTheFilesAndRecordsThem)
{
    QTemporaryDir sources;
    const QString pdf = sources.filePath(QStringLiteral("a.pdf"));
    putFile(pdf, "%PDF-1.4\n%%EOF\n");
    // Has the same file name as the first source but lies in another folder, which forces a
    // renamed copy in the shared Files folder.
    putFile(sources.filePath(QStringLiteral("other/a.pdf")), "%PDF-1.4\n%%EOF\n");
    putFile(sources.filePath(QStringLiteral("b.png")), QByteArray::fromHex("89504e470d0a1a0a"));
    putFile(sources.filePath(QStringLiteral("msg.eml")), "From: a@example.com\r\nSubject: x\r\n\r\nHi\r\n");
    QList<ShareAttachment> attachments;
    // Covers the forms an argument can take: relative paths, a file URL, a web link and a file
    // that does not exist. Relative ones are resolved against the folder passed as the second
    // argument.
    for (const QString& argument : { QStringLiteral("a.pdf"), QStringLiteral("other/a.pdf"), QStringLiteral("b.png"),
             QUrl::fromLocalFile(sources.filePath(QStringLiteral("msg.eml"))).toString(),
             QStringLiteral("https://example.com/invoice.pdf"), QStringLiteral("missing.pdf") })
        attachments.append(shareAttachmentForArgument(argument, sources.path()));
    // The indexes follow the order of the arguments: 0 is the first PDF, 3 the mail given as a
    // file URL, 4 the web link.
    EXPECT_EQ(attachments[0].registeredTypeIdentifiers, QStringList { QStringLiteral("com.adobe.pdf") });
    EXPECT_EQ(attachments[3].registeredTypeIdentifiers, QStringList { QStringLiteral("com.apple.mail.email") });
    EXPECT_EQ(attachments[4].registeredTypeIdentifiers, QStringList { QStringLiteral("public.url") });
    // A file name that reads like a URL is the file.
    putFile(sources.filePath(QStringLiteral("notes: x.pdf")), "%PDF-1.4\n");
    // "notes:" has the shape of a URL scheme, so an existing file has to be looked for before the
    // argument is read as a URL.
    const ShareAttachment colon = shareAttachmentForArgument(QStringLiteral("notes: x.pdf"), sources.path());
    EXPECT_EQ(colon.url, QUrl::fromLocalFile(sources.filePath(QStringLiteral("notes: x.pdf"))));
    EXPECT_EQ(colon.suggestedName, QStringLiteral("notes: x.pdf"));

    QTemporaryDir runtime;
    // Only a path so far. The post has to create this base folder itself, which is why its
    // permissions are checked below too.
    const QString base = runtime.filePath(QStringLiteral("quorvel-share"));
    QStringList handedOver;
    // The callback takes the place of starting the application. Returning true means the folder
    // was accepted, and recording it shows that it was called exactly once with the folder named
    // in the result.
    const SharePostResult result
        = sharePost(attachments, QStringLiteral("Trip to Köln"), base, [&](const QString& folder, QString*) {
              handedOver.append(folder);
              return true;
          });
    ASSERT_EQ(result.status, SharePostResult::Status::handedOver) << result.error.toStdString();
    EXPECT_EQ(handedOver, QStringList { result.folder });
    EXPECT_EQ(result.unreadable, QStringList { sources.filePath(QStringLiteral("missing.pdf")) })
        << "the link is passed over, the missing file is named";
    EXPECT_TRUE(result.folder.startsWith(base + QLatin1Char('/')));
    EXPECT_TRUE(result.folder.endsWith(QLatin1String(".quorvelshare")));
    // The permission bits of everyone but the owner. Neither the base nor the hand-off folder may
    // have one of them, as the copies inside are the user's own documents.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString& made : { base, result.folder }) {
        EXPECT_EQ(QFileInfo(made).permissions() & others, QFileDevice::Permissions()) << made.toStdString();
        // Without the execute bit the owner could not enter the folder to reach the files in it.
        EXPECT_TRUE(QFileInfo(made).permissions() & QFileDevice::ExeOwner) << made.toStdString();
    }

    const QString files = QDir(result.folder).filePath(QStringLiteral("Files"));
    // The second "a.pdf" was stored as "a 2.pdf", which sorts first because a space comes before a
    // dot.
    EXPECT_EQ(filesIn(files), (QStringList { "a 2.pdf", "a.pdf", "b.png", "msg.eml" })) << "the link is not stored";
    QFile json(QDir(result.folder).filePath(QStringLiteral("share.json")));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QByteArray text = json.readAll();
    EXPECT_TRUE(text.contains("\n  ")) << "pretty-printed";
    const QJsonObject record = QJsonDocument::fromJson(text).object();
    // QJsonObject returns its keys sorted, so comparing the whole list also proves that there are
    // no others.
    EXPECT_EQ(record.keys(), (QStringList { "items", "note" }));
    EXPECT_EQ(record.value(QStringLiteral("note")).toString(), QStringLiteral("Trip to Köln"));
    const QJsonArray items = record.value(QStringLiteral("items")).toArray();
    // Six arguments went in, but the link and the missing file leave no item. The assertion guards
    // the access by index below.
    ASSERT_EQ(items.size(), 4);
    const QJsonObject first = items.at(0).toObject();
    // The last key is spelled with its colon, "url:", and is read back in that form below.
    EXPECT_EQ(
        first.keys(), (QStringList { "extension", "id", "identifier", "name", "registeredTypeIdentifiers", "url:" }));
    EXPECT_EQ(first.value(QStringLiteral("id")).toString().size(), 26);
    // The record points at the source file, while the name is that of the copy. For the second
    // item the name is therefore "a 2.pdf".
    EXPECT_EQ(first.value(QStringLiteral("url:")).toString(), QUrl::fromLocalFile(pdf).toString());
    EXPECT_EQ(first.value(QStringLiteral("name")).toString(), QStringLiteral("a.pdf"));
    EXPECT_EQ(items.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("a 2.pdf"));
    EXPECT_EQ(items.at(2).toObject().value(QStringLiteral("extension")).toString(), QStringLiteral("png"));
    EXPECT_EQ(
        items.at(3).toObject().value(QStringLiteral("identifier")).toString(), QStringLiteral("com.apple.mail.email"));
    QFile info(QDir(result.folder).filePath(QStringLiteral("Info.plist")));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QByteArray plist = info.readAll();
    // Compared as UTF-8 bytes because the note has a letter outside ASCII.
    EXPECT_TRUE(plist.contains("<key>note</key>") && plist.contains(QStringLiteral("Trip to Köln").toUtf8()));

    // An empty note is kept as it is, and no Info.plist carries it.
    const SharePostResult empty = sharePost({}, QString(), base, [](const QString&, QString*) { return true; });
    ASSERT_EQ(empty.status, SharePostResult::Status::handedOver);
    QFile emptyJson(QDir(empty.folder).filePath(QStringLiteral("share.json")));
    ASSERT_TRUE(emptyJson.open(QIODevice::ReadOnly));
    const QJsonObject emptyRecord = QJsonDocument::fromJson(emptyJson.readAll()).object();
    // The key must be present with an empty string. A missing key would read as undefined and
    // compare unequal.
    EXPECT_EQ(emptyRecord.value(QStringLiteral("note")), QJsonValue(QString()));
    EXPECT_TRUE(emptyRecord.value(QStringLiteral("items")).toArray().isEmpty());
    EXPECT_TRUE(filesIn(QDir(empty.folder).filePath(QStringLiteral("Files"))).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir(empty.folder).filePath(QStringLiteral("Info.plist"))));
}

TEST(ShareHandOff, NothingIsHandedOverAfterAFailure)
{
    QTemporaryDir runtime;
    QTemporaryDir sources;
    putFile(sources.filePath(QStringLiteral("a.pdf")), "%PDF-1.4\n");
    const QList<ShareAttachment> attachments { shareAttachmentForArgument(QStringLiteral("a.pdf"), sources.path()) };
    // Counts calls of the callback, so that a post that fails early can be shown not to have
    // reached it.
    int handOvers = 0;
    const auto handOver = [&](const QString&, QString*) {
        ++handOvers;
        return true;
    };

    // The base folder cannot be made: a file stands in its place.
    const QString blocked = runtime.filePath(QStringLiteral("blocked"));
    putFile(blocked, "x");
    const SharePostResult notMade = sharePost(attachments, QStringLiteral("n"), blocked, handOver);
    EXPECT_EQ(notMade.status, SharePostResult::Status::folderNotMade);
    EXPECT_FALSE(notMade.error.isEmpty());
    EXPECT_EQ(handOvers, 0);

    // "share.json" cannot be written: a folder stands in its place.
    QString error;
    // The steps are called one by one here, because the obstacle has to be placed after the folder
    // is made and before the record is written.
    const std::optional<QString> folder = shareMakeHandOffFolder(runtime.filePath(QStringLiteral("base")), &error);
    ASSERT_TRUE(folder) << error.toStdString();
    ASSERT_TRUE(QDir(*folder).mkdir(QStringLiteral("share.json")));
    EXPECT_FALSE(shareWriteRecord(*folder, QStringLiteral("n"), {}, &error));
    EXPECT_FALSE(error.isEmpty());

    // The application cannot be started.
    const SharePostResult failed = sharePost(attachments, QStringLiteral("n"), runtime.filePath(QStringLiteral("base")),
        [](const QString& folder, QString* why) { return shareStartApplication(QString(), folder, why); });
    EXPECT_EQ(failed.status, SharePostResult::Status::handOverFailed);
    EXPECT_FALSE(failed.error.isEmpty());
}

TEST(ShareHandOff, FilesThatCannotBeReadAloneHandNothingOver)
{
    QTemporaryDir runtime;
    QTemporaryDir sources;
    QList<ShareAttachment> attachments;
    for (const char* item : { "missing.pdf", "https://example.com/invoice.pdf", "gone.png" })
        attachments.append(shareAttachmentForArgument(QString::fromLatin1(item), sources.path()));
    int handOvers = 0;
    // The callback would report success if it ran, so the status below cannot come from a refused
    // hand-over.
    const SharePostResult result = sharePost(attachments, QStringLiteral("n"), runtime.filePath(QStringLiteral("base")),
        [&](const QString&, QString*) { return ++handOvers > 0; });
    EXPECT_EQ(result.status, SharePostResult::Status::nothingToHandOver);
    EXPECT_EQ(handOvers, 0);
    // Only files are listed, in the order given. The link between them is passed over, and it does
    // not count as something to hand over either.
    EXPECT_EQ(result.unreadable,
        (QStringList {
            sources.filePath(QStringLiteral("missing.pdf")), sources.filePath(QStringLiteral("gone.png")) }));
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(result.folder)) << "no empty hand-off folder is left";
}

/// The helper program as a file manager starts it, with its data and runtime folders in `home`.
struct HelperRun {
    // Stays -1 unless the helper exits normally, so a crash cannot be mistaken for one of its own
    // exit codes.
    int exitCode = -1;
    QString errors;
};

// Starts from the system environment so that the program still finds its libraries, then redirects
// the data and runtime folders into `home`, so a test leaves the user's own folders alone.
HelperRun runHelper(const QTemporaryDir& home, const QString& workingDirectory, const QStringList& items)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("QUORVEL_TEST_COMMANDS"), QStringLiteral("1"));
    // Lets Qt run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess helper;
    helper.setProcessEnvironment(environment);
    // Relative items are looked up from here, which is why a bare "missing.pdf" is reported with
    // its full path in the sources folder.
    helper.setWorkingDirectory(workingDirectory);
    helper.start(QStringLiteral(QUORVEL_SHARE_PROGRAM),
        QStringList { QStringLiteral("--test-press"), QStringLiteral("post") } + items);
    // The wait also returns false when the program could not be started, so that case fails here
    // as well.
    EXPECT_TRUE(helper.waitForFinished(120000));
    // The exit code means something only after a normal exit, so the exit status is asked first.
    return { helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1,
        QString::fromUtf8(helper.readAllStandardError()) };
}

TEST(ShareProgram, AMissingFileIsNamedFailsAndTheApplicationsLogStays)
{
    QTemporaryDir home;
    QTemporaryDir sources;
    const QString logs = home.filePath(QStringLiteral("data/Quorvel/logs"));
    putFile(logs + QStringLiteral("/quorvel.log"), "the running application's log\n");
    // Run twice so that the second start meets what the first one left behind, its own log
    // included.
    for (int handOff = 0; handOff < 2; ++handOff) {
        const HelperRun run = runHelper(home, sources.path(), { QStringLiteral("missing.pdf") });
        EXPECT_EQ(run.exitCode, 2) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(sources.filePath(QStringLiteral("missing.pdf")))) << run.errors.toStdString();
    }
    EXPECT_EQ(contentOf(logs + QStringLiteral("/quorvel.log")), QByteArray("the running application's log\n"));
    // A previous log would show that the helper had moved the application's log aside. Its own
    // messages belong in quorvel-share.log.
    EXPECT_FALSE(QFileInfo::exists(logs + QStringLiteral("/quorvel.previous.log")));
    EXPECT_TRUE(contentOf(logs + QStringLiteral("/quorvel-share.log")).contains("Nothing to hand over"));
    // The listing is empty both when the folder is missing and when it has nothing in it, and
    // either is acceptable here.
    EXPECT_EQ(QDir(home.filePath(QStringLiteral("quorvel-share"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList())
        << "nothing was handed over";
}

TEST(ShareHandOff, TheApplicationBesideTheHelperComesFirst)
{
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("quorvel"));
    // Written without the execute bit, so merely being beside the helper is not enough. The first
    // expectation also relies on there being no program of that name on the PATH.
    putFile(program, "#!/bin/sh\n");
    EXPECT_EQ(shareApplicationProgram(folder.path(), QStringLiteral("quorvel")), QString())
        << "not executable, and not on the PATH";
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The same file is found once its owner may execute it, and it comes back as a full path.
    EXPECT_EQ(shareApplicationProgram(folder.path(), QStringLiteral("quorvel")), program);
    EXPECT_EQ(shareApplicationProgram(folder.path(), QString()), QString());
    // There is no "sh" in the folder, so the search moves on to the PATH. The expected path is
    // looked up too, since its location differs between systems.
    EXPECT_EQ(shareApplicationProgram(folder.path(), QStringLiteral("sh")), QStandardPaths::findExecutable("sh"))
        << "on the PATH";
}
