// The support form as the delegate opens it: what it attaches at once by version and context, its
// "Attach…" menu, and library.zip of the open library.
#include "app_test_fixture.h"

#include "app/new_library_files.h"
#include "file_fixture.h"
#include "foundation/log.h"
#include "library/library_creation.h"
#include "ui/support/support_form.h"

#include <QMenu>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Opens the support form in the ways the delegate offers and compares its attachments, texts and
// menu with what each way should give. The fixture points the shared log object at a temporary
// folder with known files, so the attached logs can be listed by name. Application version and log
// folder belong to the whole process, so both are remembered in SetUp and put back in TearDown.
// The helpers read the form through the delegate and need it to be open when they are called.
struct SupportFixture : AppFixture {
    void SetUp() override
    {
        AppFixture::SetUp();
        previousLogFolder = ZimLog::sharedObject().getLogFolder();
        ASSERT_TRUE(logs.isValid());
        // b.txt is there to be left out: the expected lists below name only a.log and c.log.
        for (const char* name : { "a.log", "b.txt", "c.log" })
            putFile(logs.filePath(QString::fromLatin1(name)), "line\n");
        ZimLog::sharedObject().setLogFolder(logs.path());
        previousVersion = QCoreApplication::applicationVersion();
    }
    void TearDown() override
    {
        // The log object must leave the temporary folder here, because the folder is deleted with
        // the fixture right after TearDown.
        ZimLog::sharedObject().setLogFolder(previousLogFolder);
        QCoreApplication::setApplicationVersion(previousVersion);
        AppFixture::TearDown();
    }
    /// The attachments' names, without the log this run writes into the folder (when it has begun).
    QStringList attachmentNames() const
    {
        // Only the file name is compared, since attachments are known here by name and not by
        // path.
        const QString current = QFileInfo(ZimLog::sharedObject().pathOfCurrentLogFile()).fileName();
        QStringList names;
        for (const ZRSupportAttachment& attachment : delegate->supportForm()->attachments())
            if (attachment.name != current)
                names.append(attachment.name);
        return names;
    }
    QStringList menuItems() const
    {
        QStringList items;
        for (QAction* action : delegate->supportForm()->attachMenu()->actions())
            items.append(action->text());
        return items;
    }
    QTemporaryDir logs;
    QString previousLogFolder;
    QString previousVersion;
};

} // namespace

TEST_F(SupportFixture, WhatTheFormAttachesAtOnce)
{
    makeDelegate();
    struct Case {
        const char* name;
        const char* version;
        // The way the form is opened, which together with the version decides what the form holds.
        std::function<void(ZRAppDelegate&)> open;
        QStringList attachments;
        QString threadId;
        QString body;
        QStringList subjects;
    };
    // The version alone makes the difference between the first two cases: 2.1b3 attaches logs and
    // preferences, 2.1 nothing. A thread id brings the same attachments to a release, while a
    // crash brings the logs without Preferences.plist and another subject.
    const Case cases[] = {
        { "a beta version attaches logs and preferences", "2.1b3", [](ZRAppDelegate& d) { d.doShowSupportForm(); },
            { "a.log", "c.log", "Preferences.plist" }, {}, {}, { "Support Request" } },
        { "a release attaches nothing", "2.1", [](ZRAppDelegate& d) { d.doShowSupportForm(); }, {}, {}, {},
            { "Support Request" } },
        { "a support URL with a thread", "2.1",
            [](ZRAppDelegate& d) { d.applicationOpenURLs({ QUrl(QStringLiteral("quorvel://support?threadId=abc")) }); },
            { "a.log", "c.log", "Preferences.plist" }, "abc", "Attached you will find the requested information.",
            { "Support Request" } },
        { "a support URL without a thread", "2.1",
            [](ZRAppDelegate& d) { d.applicationOpenURLs({ QUrl(QStringLiteral("quorvel-space://support")) }); }, {},
            {}, {}, { "Support Request" } },
        { "after a crash", "2.1", [](ZRAppDelegate& d) { d.doShowSupportFormAfterCrash(); }, { "a.log", "c.log" }, {},
            "I did the following before the error occurred:\n\n", { "Problem" } },
    };
    for (const Case& c : cases) {
        // The version has to be set before the form opens, as the attachments are expected right
        // after opening.
        QCoreApplication::setApplicationVersion(QString::fromLatin1(c.version));
        c.open(*delegate);
        ZRSupportForm* form = delegate->supportForm();
        ASSERT_TRUE(form) << c.name;
        EXPECT_EQ(attachmentNames(), c.attachments) << c.name;
        EXPECT_EQ(form->threadId(), c.threadId) << c.name;
        EXPECT_EQ(form->body(), c.body) << c.name;
        EXPECT_EQ(form->subjectTypes(), c.subjects) << c.name;
        EXPECT_TRUE(delegate->supportContext.isEmpty()) << c.name << ": the context is used once";
        form->close();
    }
    // Wait until the last closed form is gone, otherwise the check below could find it and not one
    // opened by the URL.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !delegate->supportForm(); }, 10000));
    delegate->applicationOpenURLs({ QUrl(QStringLiteral("quorvel://other?threadId=abc")) });
    EXPECT_FALSE(delegate->supportForm()) << "another host opens no form";
}

TEST_F(SupportFixture, TheAttachMenuOffersRememberedDocumentsOnlyFromTheList)
{
    // A release version attaches nothing by itself, so the lists below hold just what the menu
    // action added.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1"));
    makeDelegate();
    const QString pdf = folder.filePath(QStringLiteral("One.pdf"));
    const QString original = folder.filePath(QStringLiteral("One.jpg"));
    putFile(pdf, "%PDF-1.4");
    putFile(original, "JPEG");

    delegate->doShowSupportFormWithDocuments({ QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(original) });
    EXPECT_EQ(menuItems(),
        QStringList({ "Attach Selected Documents", "Attach Library", "Attach Preferences", "Attach Log Files" }));
    // The documents' entry is the first one, as the list above has just checked; triggering it
    // attaches both files in the order they were passed.
    delegate->supportForm()->attachMenu()->actions().first()->trigger();
    EXPECT_EQ(attachmentNames(), QStringList({ "One.pdf", "One.jpg" }));

    // The form with the documents has not been closed, so these calls show it again from an open
    // state and must clear both the remembered documents and the two attachments.
    delegate->doShowSupportForm();
    delegate->doShowSupportForm();
    EXPECT_EQ(menuItems(), QStringList({ "Attach Library", "Attach Preferences", "Attach Log Files" }))
        << "the application menu forgets the documents";
    EXPECT_TRUE(attachmentNames().isEmpty()) << "a new showing is a new message";
}

TEST_F(SupportFixture, AttachLibraryZipsTheOpenLibrarysChangeLog)
{
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        GTEST_SKIP() << "needs unzip";
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1"));
    makeDelegate();
    delegate->setupApplication();
    const QString path = packagePath(QStringLiteral("Support"));
    // The package is written to disk first and then opened like a file the user picked, so the
    // library has a known path and the folder name Support.quorvel that the archive listing is
    // checked for.
    ASSERT_TRUE(prepareLibraryPackage(path));
    writeNewLibraryFiles(path, StateCreate());
    delegate->applicationOpenFiles({ path });
    ASSERT_TRUE(waitForOpenLibrary());

    delegate->doShowSupportForm();
    delegate->attachLibraryLog();
    // The archive is not expected to be there when attachLibraryLog() returns, so the test runs
    // the event loop until its name appears.
    ASSERT_TRUE(QTest::qWaitFor([this] { return attachmentNames().contains(QStringLiteral("library.zip")); }, 30000));
    // With a release version nothing else was attached at opening, so the first attachment is the
    // archive.
    const ZRSupportAttachment zip = delegate->supportForm()->attachments().first();
    EXPECT_TRUE(zip.deleteWhenSent);
    QProcess unzip;
    // The option -l lists the entries without unpacking them, so nothing is left behind to remove.
    unzip.start(QStringLiteral("unzip"), { QStringLiteral("-l"), zip.path });
    ASSERT_TRUE(unzip.waitForFinished(60000));
    const QString listing = QString::fromUtf8(unzip.readAllStandardOutput());
    EXPECT_TRUE(listing.contains(QStringLiteral("Support.quorvel/info.json"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("Support.quorvel/transactions/"))) << listing.toStdString();

    delegate->supportForm()->close();
    // The archive is looked for only after the form has gone, since its removal is tied to the
    // form's end and not to sending alone.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !delegate->supportForm(); }, 10000));
    EXPECT_FALSE(QFileInfo::exists(zip.path)) << "an unsent archive goes with the form";
}
