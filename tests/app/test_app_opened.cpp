// What other programs hand to the application: opened files and packages, and "import" URLs, into
// a real library whose import module records what it is asked to import.
#include "app_test_fixture.h"
#include "file_fixture.h"

#include "app/app_opened_items.h"
#include "import/import_session.h"
#include "sync/legacy_package_fixture.h"
#include "ui/widget_test_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

/// One request the application made of the import module.
struct ImportCall {
    // The kind decides which other fields are filled: "files" sets items and session, "data" sets
    // data, uti and session, and "records" sets items alone, with a null session.
    QString kind; // "files", "data" or "records"
    QVariantList items;
    QByteArray data;
    QString uti;
    std::shared_ptr<ZRImportSession> session;
};

// Takes the place of the import module and appends a call for each request instead of importing
// anything. The tests read the fixture's vector, because the module itself is owned elsewhere once
// the factory has returned it.
class RecordingImport : public ZRImport {
public:
    // Keeps a reference, so the vector must outlive each module made with it.
    explicit RecordingImport(std::vector<ImportCall>& calls)
        : m_calls(calls)
    {
    }
    void importFiles(
        const QVariantList& items, std::shared_ptr<ZRImportSession> session, std::function<void()> completion) override
    {
        // The completion is never called, so these tests can check what was requested but nothing
        // that depends on an import having finished.
        Q_UNUSED(completion)
        m_calls.push_back({ QStringLiteral("files"), items, {}, {}, std::move(session) });
    }
    void addImportWithData(
        const QByteArray& data, const QString& uti, std::shared_ptr<ZRImportSession> session) override
    {
        // The values are matched to the fields by position. A field inserted in the middle of
        // ImportCall would shift them in all three overrides.
        m_calls.push_back({ QStringLiteral("data"), {}, data, uti, std::move(session) });
    }
    void importFromGrandTotal(const QVariantList& records) override
    {
        m_calls.push_back({ QStringLiteral("records"), records, {}, {}, {} });
    }

private:
    std::vector<ImportCall>& m_calls;
};

// These 36 bytes have a PDF header and end mark but no page. That is enough here, as the recording
// module stores the bytes without parsing them.
const QByteArray kPdf = "%PDF-1.4\n1 0 obj << >> endobj\n%%EOF\n";

// Builds an import link the way another program would: the bytes as base 64, then percent-encoded,
// because base 64 may hold "+", "/" and "=", which can be misread in a query.
QUrl importUrl(const QString& scheme, const QByteArray& content)
{
    QUrl url(scheme + QStringLiteral("://import"));
    // A null array leaves the query out altogether, while an empty but non-null one still gives
    // "content=".
    if (!content.isNull())
        url.setQuery(QStringLiteral("content=") + QString::fromLatin1(content.toBase64().toPercentEncoding()));
    return url;
}

// The body goes in unescaped, so callers must pass well-formed XML, with characters such as "&"
// already written as entities.
QByteArray xmlPlist(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

} // namespace

// Runs each test with a delegate whose libraries get a RecordingImport. A test hands files or URLs
// to the delegate, waits with waitForCalls() and then inspects `calls`.
class OpenedItemsTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Set after the base set-up and before the delegate is made, so the recorder is in place
        // whenever an import module is asked for.
        importFactory = [this] { return std::make_unique<RecordingImport>(calls); };
        makeDelegate();
    }

    // Hides the base method of the same name, hence the qualified call. It returns nothing because
    // ASSERT_TRUE can only be used in a void function.
    void openNewLibrary() { ASSERT_TRUE(AppFixture::openNewLibrary(QStringLiteral("Household"))); }

    /// Waits until the import module was asked `count` times.
    bool waitForCalls(size_t count)
    {
        // The wait ends at `count` or more, and the second test then refuses a surplus. The count
        // is the total since the test began: after one import, the next is awaited with 2, not 1.
        return QTest::qWaitFor([&] { return calls.size() >= count; }, 10000) && calls.size() == count;
    }

    std::vector<ImportCall> calls;
};

// The paths are created on disk because the kind depends on what is there as well as on the name:
// "QuorvelMove-scan.pdf" is a move marker, but "QuorvelMove-missing.pdf", which does not exist, is
// only "other".
TEST_F(OpenedItemsTest, KindsOfOpenedFiles)
{
    const QString root = folder.path();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Hand-off.quorvelshare/Files")));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("plain folder")));
    putFile(root + QStringLiteral("/records.quorvelimport"), xmlPlist("<array/>"));
    putFile(root + QStringLiteral("/QuorvelMove-scan.pdf"), kPdf);
    putFile(root + QStringLiteral("/receipt.pdf"), kPdf);
    // An old-format package is known by its store, not by its name.
    putFile(root + QStringLiteral("/Old Library/Database.sqlite"), "");
    const QString library = makeLibrary(QStringLiteral("Books"));
    struct Case {
        QString name;
        ZROpenedKind kind;
    };
    const Case cases[] = {
        { library, ZROpenedKind::library },
        { root + QStringLiteral("/Old Library"), ZROpenedKind::library },
        { root + QStringLiteral("/Hand-off.quorvelshare"), ZROpenedKind::importPackage },
        { root + QStringLiteral("/records.quorvelimport"), ZROpenedKind::importFile },
        { root + QStringLiteral("/QuorvelMove-scan.pdf"), ZROpenedKind::moveMarker },
        { root + QStringLiteral("/receipt.pdf"), ZROpenedKind::other },
        { root + QStringLiteral("/plain folder"), ZROpenedKind::other },
        { root + QStringLiteral("/QuorvelMove-missing.pdf"), ZROpenedKind::other },
    };
    // The enum values are compared as ints so that a failure prints readable numbers, with the
    // path telling which case it was.
    for (const Case& c : cases)
        EXPECT_EQ(int(zrOpenedKind(c.name)), int(c.kind)) << c.name.toStdString();

    // A library in the list wins over everything else: of library, PDF and library, the plan keeps
    // the second library and drops the PDF. The second one is given as a file URL and comes back
    // as a plain path.
    const ZROpenedPlan libraries = zrOpenedPlan({ library, root + QStringLiteral("/receipt.pdf"),
        QUrl::fromLocalFile(makeLibrary(QStringLiteral("Second"))).toString() });
    EXPECT_EQ(libraries.library, packagePath(QStringLiteral("Second"))) << "the last library given";
    EXPECT_TRUE(libraries.files.isEmpty());
    // Without a library the files stay in the order given, and URLs become paths. The missing file
    // is kept too, so the plan does not tell its user that a file exists.
    const ZROpenedPlan files = zrOpenedPlan(
        { QUrl::fromLocalFile(root + QStringLiteral("/receipt.pdf")).toString(), root + QStringLiteral("/missing") });
    EXPECT_EQ(files.files, (QStringList { root + QStringLiteral("/receipt.pdf"), root + QStringLiteral("/missing") }));
}

TEST_F(OpenedItemsTest, TheContentOfAnImportURL)
{
    using Status = ZRURLImportContent::Status;
    // Pads the 36 bytes with 988 blanks to exactly 1024, the limit passed below. The limit is
    // inclusive: 1024 bytes are accepted, and the next case with 1025 is too large.
    const QByteArray small = kPdf + QByteArray(1024 - kPdf.size(), ' ');
    struct Case {
        const char* label;
        QUrl url;
        Status status;
    };
    // The order of the checks shows in the table. The 4000 letters stand for 3000 bytes and are no
    // PDF, yet the answer is tooLarge, so size is judged before content. The last three cases hold
    // characters outside the standard base 64 alphabet ("*", "-" and "_", a blank), which must be
    // refused and not skipped.
    const Case cases[] = {
        { "no content", QUrl(QStringLiteral("quorvel://import")), Status::none },
        { "empty content", QUrl(QStringLiteral("quorvel://import?content=")), Status::none },
        { "a PDF", importUrl(QStringLiteral("quorvel"), kPdf), Status::pdf },
        { "a PDF of the limit", importUrl(QStringLiteral("quorvel"), small), Status::pdf },
        { "one byte more", importUrl(QStringLiteral("quorvel"), small + ' '), Status::tooLarge },
        { "far too long a text", QUrl(QStringLiteral("quorvel://import?content=") + QString(4000, QLatin1Char('A'))),
            Status::tooLarge },
        { "not a PDF", importUrl(QStringLiteral("quorvel"), "<html>hello</html>"), Status::notPDF },
        { "not base 64", QUrl(QStringLiteral("quorvel://import?content=JVBERi0*")), Status::notBase64 },
        { "the URL alphabet", QUrl(QStringLiteral("quorvel://import?content=JVBERi0-_w")), Status::notBase64 },
        { "blanks", QUrl(QStringLiteral("quorvel://import?content=JVBE%20Ri0x")), Status::notBase64 },
    };
    for (const Case& c : cases) {
        // The limit is an argument, so the table can work with a small one of its own.
        const ZRURLImportContent content = zrURLImportContent(c.url, 1024);
        EXPECT_EQ(int(content.status), int(c.status)) << c.label;
        if (c.status == Status::pdf) {
            EXPECT_TRUE(content.pdf.startsWith("%PDF-")) << c.label;
        }
    }
}

// Four links with different schemes run through one delegate: confirmed, refused, cancelled,
// confirmed. Since `calls` is never cleared, the totals of 1 and then 2 prove that the two in the
// middle imported nothing.
TEST_F(OpenedItemsTest, OnlyTheSchemeURLIsHandledAndItsPDFImportedOnceConfirmed)
{
    openNewLibrary();
    putFile(folder.filePath(QStringLiteral("receipt.pdf")), kPdf);
    const QUrl fileUrl = QUrl::fromLocalFile(folder.filePath(QStringLiteral("receipt.pdf")));

    // Without content nothing happens; the confirmed URL after it shows that nothing was queued.
    delegate->applicationOpenURLs({ fileUrl, QUrl(QStringLiteral("quorvel-sync://import")) });
    QString question;
    {
        // The helper is set up before the URL is handed over, so it is ready when the question
        // appears. It lives to the end of its block, and each later block sets up its own.
        const auto answer = answerNextMessageBox([&](QMessageBox* box) -> QAbstractButton* {
            question = box->text();
            // The button is found by its role, so this does not depend on the label or its
            // translation.
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::AcceptRole)
                    return button;
            return nullptr;
        });
        delegate->applicationOpenURLs({ fileUrl, importUrl(QStringLiteral("quorvel-sync"), kPdf) });
        ASSERT_TRUE(waitForCalls(1));
    }
    // The 36 bytes are announced as 1 KB, so a small size must not be shown as 0 KB.
    EXPECT_EQ(
        question, QStringLiteral("A program wants to add a PDF of 1 KB to %1.").arg(openLibrary()->displayName()));
    const ImportCall& call = calls.front();
    EXPECT_EQ(call.kind, QStringLiteral("data")) << "the file URL is not imported";
    // The bytes must come back unchanged from both the percent-encoding and the base 64.
    EXPECT_EQ(call.data, kPdf);
    EXPECT_EQ(call.uti, QStringLiteral("com.adobe.pdf"));
    ASSERT_TRUE(call.session);
    EXPECT_TRUE(call.session->isManualMode);
    EXPECT_TRUE(call.session->selectAfterImport);

    // A refused link shows why (the limits are in the table above), and a question answered with
    // Cancel imports nothing.
    {
        QString message;
        const auto answer = answerNextMessageBox([&](QMessageBox* box) -> QAbstractButton* {
            message = box->text();
            return nullptr;
        });
        delegate->applicationOpenURLs({ importUrl(QStringLiteral("quorvel"), "GIF89a not a PDF") });
        // A refusal makes no import call to wait for, so the captured message text is the signal.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !message.isEmpty(); }, 10000));
        EXPECT_EQ(message, QStringLiteral("The link does not carry a PDF, so nothing was imported."));
    }
    {
        const auto answer = answerNextMessageBoxPressing(localizedText(QStringLiteral("Cancel")));
        delegate->applicationOpenURLs({ importUrl(QStringLiteral("quorvel2"), kPdf) });
        // Cancelling leaves nothing to count, so the wait is for the message box to have been
        // answered. Going on earlier could let the next block's helper meet this question.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answer->isActive(); }, 10000));
    }
    {
        const auto answer = answerNextMessageBoxPressing(localizedText(QStringLiteral("Import")));
        delegate->applicationOpenURLs({ importUrl(QStringLiteral("quorvel-space"), kPdf) });
        ASSERT_TRUE(waitForCalls(2)) << "only the confirmed one of the three";
    }
}

// The link arrives while no library is open. It must survive until the remembered library has been
// opened, and be imported into that one.
TEST_F(OpenedItemsTest, AnImportURLWaitsForTheLibraryOfTheLaunchPolicy)
{
    const QString library = makeLibrary(QStringLiteral("Remembered"));
    // The remembered library is stored as a file URL, not a path, and must be written before the
    // link is handed over, since the link is what starts the opening.
    QSettings().setValue(ZRLibraryController::lastOpenDocumentUrlKey(), QUrl::fromLocalFile(library).toString());
    const auto answer = answerNextMessageBoxPressing(localizedText(QStringLiteral("Import")));
    delegate->applicationOpenURLs({ importUrl(QStringLiteral("quorvel"), kPdf) });
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(openLibrary()->fileUrl(), library);
    EXPECT_EQ(calls.front().kind, QStringLiteral("data"));
}

TEST_F(OpenedItemsTest, TwoLibrariesOpenTheLastOnly)
{
    const QString first = makeLibrary(QStringLiteral("First"));
    const QString second = makeLibrary(QStringLiteral("Second"));
    delegate->applicationOpenFiles({ first, second });
    ASSERT_TRUE(waitForOpenLibrary());
    EXPECT_EQ(openLibrary()->fileUrl(), second);
    // One document in the controller shows that the first library was not left open behind the
    // second.
    EXPECT_EQ(delegate->documentController()->documents().size(), 1);
    EXPECT_TRUE(calls.empty());
}

TEST_F(OpenedItemsTest, AnOldLibraryGivenByPathIsOfferedForConversionAndNothingIsImported)
{
    // A library is open on purpose: an import would have somewhere to go, so the empty `calls`
    // below means something.
    openNewLibrary();
    LegacyPackage old;
    QStringList offers;
    const auto answer = answerNextMessageBox([&](QMessageBox* box) -> QAbstractButton* {
        offers.append(box->text());
        return nullptr; // Cancel
    });
    delegate->applicationOpenFiles({ old.path });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !offers.isEmpty(); }));
    // The offer appears in the middle of opening. Only when opening has ended can the checks that
    // nothing happened be relied on.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !delegate->documentController()->isCurrentlyOpening(); }));
    EXPECT_EQ(offers, QStringList { localize(QStringLiteral("Migrate old library?")) });
    EXPECT_TRUE(calls.empty()) << "the folder's files are not imported";
    // Cancelling is the user's choice and must not be reported as an error.
    EXPECT_TRUE(presentedErrors.isEmpty());
    // No converted package may appear beside the old one after a cancel.
    EXPECT_FALSE(QFileInfo::exists(old.path + QStringLiteral(".quorvel")));
}

TEST_F(OpenedItemsTest, AnImportPackageGivesItsFilesAndLinksWithTheNote)
{
    const QString package = folder.filePath(QStringLiteral("Shared.quorvelshare"));
    // Of the four entries only the https address may come through. The file URL, the text that is
    // no URL and the integer are dropped without failing the rest of the package.
    putFile(package + QStringLiteral("/Info.plist"),
        xmlPlist("<dict><key>note</key><string>Trip to Köln</string><key>urls</key><array>"
                 "<string>https://example.com/invoice.pdf</string><string>file:///etc/passwd</string>"
                 "<string>not a url</string><integer>7</integer></array></dict>"));
    // Lies beside "Files", not in it, and so must not turn up among the imported items.
    putFile(package + QStringLiteral("/share.json"), "{}");
    for (const char* name : { "a.pdf", "b.png", "msg.eml" })
        putFile(package + QStringLiteral("/Files/") + QLatin1String(name), kPdf);
    // A file in a subfolder is left out: "Files" is read one level deep.
    putFile(package + QStringLiteral("/Files/sub/inner.pdf"), kPdf);
    putFile(folder.filePath(QStringLiteral("outside.pdf")), kPdf);
    // The link's target exists outside the package. It must still be left out, so that a package
    // brings only files of its own.
    ASSERT_TRUE(
        QFile::link(folder.filePath(QStringLiteral("outside.pdf")), package + QStringLiteral("/Files/link.pdf")));
    // With no library open, the launch policy's library takes the batch.
    QSettings().setValue(ZRLibraryController::lastOpenDocumentUrlKey(),
        QUrl::fromLocalFile(makeLibrary(QStringLiteral("Household"))).toString());

    delegate->applicationOpenFiles({ package });
    ASSERT_TRUE(waitForCalls(1));
    const ImportCall& call = calls.front();
    EXPECT_EQ(call.kind, QStringLiteral("files"));
    // Links come first, then the files by name. The list is compared whole, so a stray item fails
    // as well.
    EXPECT_EQ(call.items,
        (QVariantList { QUrl(QStringLiteral("https://example.com/invoice.pdf")),
            QUrl::fromLocalFile(package + QStringLiteral("/Files/a.pdf")),
            QUrl::fromLocalFile(package + QStringLiteral("/Files/b.png")),
            QUrl::fromLocalFile(package + QStringLiteral("/Files/msg.eml")) }));
    ASSERT_TRUE(call.session);
    EXPECT_EQ(call.session->notes, QStringLiteral("Trip to Köln"));
    EXPECT_TRUE(call.session->isManualMode);
    EXPECT_FALSE(call.session->deleteAfterImport);
    EXPECT_TRUE(delegate->windowControllerFor(openLibrary())) << "the library shows its window";

    // Without "Info.plist" the files still come, without a note.
    QFile::remove(package + QStringLiteral("/Info.plist"));
    delegate->applicationOpenFiles({ package });
    // The same package given again is taken again and not dropped as a duplicate.
    ASSERT_TRUE(waitForCalls(2));
    // The three files alone: the web address went with "Info.plist", while the subfolder and the
    // symbolic link are still left out.
    EXPECT_EQ(calls.back().items.size(), 3);
    // The note is unset here, which differs from an empty text.
    EXPECT_FALSE(calls.back().session->notes);
}

TEST_F(OpenedItemsTest, MoveMarkersAndImportFiles)
{
    openNewLibrary();
    const QString plain = folder.filePath(QStringLiteral("receipt.pdf"));
    const QString marker = folder.filePath(QStringLiteral("QuorvelMove-scan.pdf"));
    putFile(plain, kPdf);
    putFile(marker, kPdf);
    // The two files go out as one request with one session, so the marker's wish to delete after
    // import covers the plain file as well.
    delegate->applicationOpenFiles({ plain, marker });
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(calls[0].items, (QVariantList { QUrl::fromLocalFile(plain), QUrl::fromLocalFile(marker) }));
    EXPECT_TRUE(calls[0].session->deleteAfterImport) << "for the whole batch";

    const QString records = folder.filePath(QStringLiteral("records.quorvelimport"));
    // The string between the two dictionaries is no record and must be skipped, so three entries
    // give two items.
    putFile(records,
        xmlPlist("<array><dict><key>uid</key><string>inv-1</string></dict><string>skipped</string>"
                 "<dict><key>uid</key><string>inv-2</string></dict></array>"));
    const QString broken = folder.filePath(QStringLiteral("broken.quorvelimport"));
    putFile(broken, "not a property list");
    // The broken file comes first to show that it neither stops the one after it nor makes a call
    // of its own; the total goes from 1 to 2.
    delegate->applicationOpenFiles({ broken, records });
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(calls[1].kind, QStringLiteral("records")) << "the file itself is not imported";
    ASSERT_EQ(calls[1].items.size(), 2);
    EXPECT_EQ(calls[1].items[1].toMap().value(QStringLiteral("uid")), QStringLiteral("inv-2"));
}
