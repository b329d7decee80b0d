// The model layer reaching a library through its environment: document library, facts, month-first
// dates, template previews and exchange-rate module, attached by a real library's load to its contexts
// and let go by its close.
#include "foundation/concurrency.h"
#include "foundation/constants.h"
#include "library/document_library_adapter.h"
#include "library/library_fixture.h"
#include "library/quorvel_library_environment.h"
#include "log_capture.h"
#include "model/document_assets.h"
#include "model/document_values.h"
#include "model/exchange_rate.h"
#include "model/library_environment.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "settings/template_storage.h"
#include "settings/token.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Keeps a package and a library open on it for one test. Members are destroyed in reverse order,
// so the library goes before the package it reads.
struct OpenLibrary {
    OpenLibrary() { EXPECT_EQ(library.read(package.path, qvLibraryPackageType()), std::nullopt); }
    // Puts the path together from the package path and the local client id without looking at the
    // disk, so the folder need not exist. It needs an open library, since it asks the library's
    // sync object.
    QString clientFolder() const
    {
        return QDir(package.path).filePath(QStringLiteral("assets/") + library.sync()->localClientId());
    }
    TestPackage package;
    ZRQuorvelLibrary library;
};

/// What previews show for the counter and the library currency of the context's library.
std::pair<QString, QString> previewCounterAndCurrency(const ObjectContext* moc)
{
    // Makes one counter token and one amount token and takes the title of the first option of
    // each, which is where the library's values appear. A null context stands for no library.
    const ZRTemplateLibraryInfo library = zrTemplateLibraryInfo(moc);
    const ZRTokenPtr counter
        = ZRToken::make(ZRTokenKind::Counter, QStringLiteral("Counter"), QStringLiteral("counter"));
    const ZRTokenPtr amount = ZRToken::make(ZRTokenKind::Amount, QStringLiteral("Gross"), QStringLiteral("gross"));
    return { counter->options(library)->at(0).title, amount->options(library)->at(0).title };
}

/// Whether the environment answers as without a library.
void expectNoLibrary(const ZRLibraryEnvironment& environment)
{
    // Serves both for a library that was never read and for one that was closed, so close has to
    // undo what opening attached. The checks are EXPECTs, so one run reports all that differs.
    EXPECT_EQ(environment.documentLibrary(), nullptr);
    EXPECT_EQ(environment.exchangeRateModule(), nullptr);
    const ZRLibraryFacts facts = environment.facts();
    EXPECT_FALSE(facts.hasLibrary);
    EXPECT_FALSE(facts.hasSettings);
    EXPECT_TRUE(facts.treeNodeUid.isEmpty());
    EXPECT_FALSE(environment.valueContext().monthFirst);
    EXPECT_EQ(environment.defaultCurrencyCode(), QStringLiteral("USD"));
    EXPECT_EQ(environment.templateLibraryInfo(), std::nullopt);
    // Asks without a context, so this line does not depend on the environment passed in. Its
    // fallback currency is EUR, while the environment's own default above is USD.
    EXPECT_EQ(previewCounterAndCurrency(nullptr), std::make_pair(QStringLiteral("1"), QStringLiteral("EUR")));
}

/// A module that counts the documents it was asked about.
class CountingExchangeRate : public ZRExchangeRateModule {
public:
    void updateExchangeRateForDocument(DocumentSchema& document) override { asked.append(document.uid()); }
    // Shared by all instances and longer-lived than any of them, so the record survives the module
    // that a library creates and destroys. A test has to clear it before it counts.
    static inline QStringList asked;
};

} // namespace

TEST(LibraryEnvironmentOfALibrary, OpenAttachesTheLibraryAndCloseLetsGoOfIt)
{
    {
        ZRQuorvelLibrary unread;
        // The environment can be asked as soon as the library is constructed, before any package
        // is read.
        expectNoLibrary(unread.environment());
    }
    {
        OpenLibrary open;
        // Compares addresses: the context has to lead back to the library's own environment
        // object, not to a copy.
        ASSERT_EQ(zrLibraryEnvironment(open.library.moc()), &open.library.environment());
        const std::shared_ptr<ZRDocumentLibrary> current = zrDocumentLibrary(open.library.moc());
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(
            QDir::cleanPath(current->assetsFolderPath()), QDir(open.package.path).filePath(QStringLiteral("assets")));
        // The cast brings the module pointer to the type the model side hands out, so one object
        // is compared through the same base class.
        EXPECT_EQ(zrExchangeRateModule(open.library.moc()).get(),
            static_cast<ZRExchangeRate*>(open.library.exchangeModule()));
        EXPECT_TRUE(zrLibraryFacts(open.library.moc()).hasLibrary);

        // The variable current still shares ownership of the adapter, so close ends the library's
        // part but not the adapter's life. The calls below can therefore be made and have to cope
        // without a library.
        open.library.close();
        expectNoLibrary(open.library.environment());
        // The adapter a caller still holds answers none once its library has closed.
        EXPECT_EQ(current->fileUrlForAssetUrl(QStringLiteral("asset:///abc/1/a.pdf?t=application/pdf&s=1&d=x")),
            std::nullopt);
        EXPECT_EQ(current->exportTemplateText(), std::nullopt);
    }
}

TEST(LibraryEnvironmentOfALibrary, TwoOpenLibrariesEachAnswerTheirOwn)
{
    OpenLibrary first;
    OpenLibrary second;
    const QString secondAssets = QDir(second.package.path).filePath(QStringLiteral("assets"));
    const QString firstAssets = QDir(first.package.path).filePath(QStringLiteral("assets"));
    ASSERT_NE(zrDocumentLibrary(first.library.moc()), nullptr);
    EXPECT_EQ(QDir::cleanPath(zrDocumentLibrary(first.library.moc())->assetsFolderPath()), firstAssets);
    // Closing the first library must leave the answers of the second as they are; an attachment
    // kept in one place for the whole process would be lost here.
    first.library.close();
    ASSERT_NE(zrDocumentLibrary(second.library.moc()), nullptr);
    EXPECT_EQ(QDir::cleanPath(zrDocumentLibrary(second.library.moc())->assetsFolderPath()), secondAssets);
    EXPECT_EQ(zrExchangeRateModule(second.library.moc()).get(),
        static_cast<ZRExchangeRate*>(second.library.exchangeModule()));
    EXPECT_TRUE(zrLibraryFacts(second.library.moc()).hasLibrary);
    second.library.close();
    expectNoLibrary(second.library.environment());
}

TEST(LibraryEnvironmentOfALibrary, PdfStoredThroughTheModelIsANumberedFileOfThisClient)
{
    OpenLibrary open;
    auto* document = DocumentSchema::qvCreateRecordWithMoc(open.library.moc());
    ASSERT_NE(document, nullptr);
    const QByteArray pdf("%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n");

    qvAssetSetObjCWithData(*document, pdf, QStringLiteral("Invoice.pdf"), QStringLiteral("application/pdf"));
    const std::shared_ptr<ZRDocumentLibrary> current = zrDocumentLibrary(open.library.moc());
    ASSERT_NE(current, nullptr);
    // The document keeps an asset URL, not a file path. Decoding it gives the client, the index,
    // the type and the size, from which the path below is worked out.
    const std::optional<ZRAssetUrlInfo> info = current->assetInfoFromAssetUrl(qvAsset(*document));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->clientId, open.library.sync()->localClientId());
    EXPECT_EQ(info->type, QStringLiteral("application/pdf"));
    EXPECT_EQ(info->size, pdf.size());
    // In a new package the index is small and the file lies in folder 1: index 1, for example,
    // gives 1/1.dat under the client's folder. Larger indexes get more folders, as the 2001 in the
    // next test shows.
    const QString expected = open.clientFolder() + QStringLiteral("/1/%1.dat").arg(info->index);
    EXPECT_EQ(qvAssetFileUrl(*document), expected);
    // The path is known as soon as the store call returns, but the file may appear later, so its
    // arrival is waited for.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(expected); }));
    EXPECT_EQ(qvAssetData(*document), pdf);

    // The asynchronous store answers once, on the main thread, after the bytes are on disk.
    int calls = 0;
    bool applied = false;
    storeAssetAsync(
        *document, pdf + "2", QStringLiteral("Second.pdf"), QStringLiteral("application/pdf"), [&](bool result) {
            ++calls;
            applied = result;
            EXPECT_TRUE(qvIsMainThread());
        });
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    EXPECT_TRUE(applied);
    // The extra "2" makes this content differ from the first, so reading it back shows that the
    // document now refers to the new asset.
    EXPECT_EQ(qvAssetData(*document), pdf + "2");
    // A second store takes the next index and so a file of its own; it does not write over the
    // first.
    EXPECT_EQ(current->assetInfoFromAssetUrl(qvAsset(*document))->index, info->index + 1);
    // Lets events still in the queue run, so that a second call of the callback would be counted
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

TEST(LibraryEnvironmentOfALibrary, ResolvingForReadingCreatesNoFolder)
{
    OpenLibrary open;
    const std::shared_ptr<ZRDocumentLibrary> current = zrDocumentLibrary(open.library.moc());
    ASSERT_NE(current, nullptr);
    const QString assets = QDir(open.package.path).filePath(QStringLiteral("assets"));
    // Another machine's asset that has not arrived yet: its path, and nothing made on the way.
    const QString other = QStringLiteral("asset:///7a7a7a7a7a/2001/a.pdf?t=application/pdf&s=3&d=x");
    // Index 2001 is spread over folders as 2/2/1.dat. The path is given although no such file
    // exists.
    EXPECT_EQ(current->fileUrlForAssetUrl(other), assets + QStringLiteral("/7a7a7a7a7a/2/2/1.dat"));
    EXPECT_FALSE(QFileInfo::exists(assets + QStringLiteral("/7a7a7a7a7a")));

    LogCapture capture;
    // In turn: a client of "..", a client with a dot in it, a scheme that is not asset, and a
    // negative index. All four have to give no path at all.
    for (const char* invalid : { "asset:///../1/a.pdf?s=1", "asset:///client.x/1/a.pdf?s=1", "file:///etc/passwd",
             "asset:///abc/-1/a.pdf?s=1" })
        EXPECT_EQ(current->fileUrlForAssetUrl(QString::fromLatin1(invalid)), std::nullopt) << invalid;
    // With ".." as the client, assets/../1 would be folder 1 directly in the package, so this
    // looks for traces of the first URL.
    EXPECT_FALSE(QFileInfo::exists(QDir(open.package.path).filePath(QStringLiteral("1"))));
}

TEST(LibraryEnvironmentOfALibrary, ExportNameUsesTheLibrarysExportTemplate)
{
    OpenLibrary open;
    auto* document = DocumentSchema::qvCreateRecordWithMoc(open.library.moc());
    ASSERT_NE(document, nullptr);
    document->setTitle(QStringLiteral("ACME"));
    // Without an export template the name is a fixed text, and the document's title plays no part.
    EXPECT_EQ(promisedFileNameTorso(*document), QStringLiteral("quorvel-export"));

    SettingsSchema* shared = open.library.settingsShare();
    ASSERT_NE(shared, nullptr);
    // The parts are joined in order: "Scans/", then the title "ACME", then " invoice". The slash
    // in the plain text is kept in the result.
    const ZRTemplate elements { QStringLiteral("Scans/"),
        ZRToken::make(ZRTokenKind::Plain, QStringLiteral("Title"), QStringLiteral("title")),
        QStringLiteral(" invoice") };
    shared->setSTemplateExport(qvQuorvelDataSerialize(ZRArchivedObject(elements)));
    // The setting is not saved here; processing the pending changes is enough for the export name
    // to follow it.
    open.library.moc()->processPendingChanges();
    EXPECT_EQ(promisedFileNameTorso(*document), QStringLiteral("Scans/ACME invoice"));

    shared->setSTemplateExport(QString());
    open.library.moc()->processPendingChanges();
    EXPECT_EQ(promisedFileNameTorso(*document), QStringLiteral("quorvel-export"));
}

TEST(LibraryEnvironmentOfALibrary, MonthFirstFactsAndPreviewsFollowTheSettings)
{
    OpenLibrary open;
    ObjectContext* moc = open.library.moc();
    // A new library has no shared record until someone asks for it.
    EXPECT_FALSE(zrLibraryFacts(moc).hasSettings);
    SettingsSchema* shared = open.library.settingsShare();
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(zrLibraryFacts(moc).hasSettings);

    struct Case {
        bool monthFirst;
        bool showPayment;
        bool paymentDateSignificant;
        qint64 counter;
        const char* currency;
        const char* treeNode;
        const char* previewCurrency;
    };
    // The cases run one after another on the same shared record, so each later one also shows that
    // the values before it were replaced. The order matters: the worker check after the loop
    // counts on the flags of the last case.
    const Case cases[] = {
        { true, false, true, 42, "CHF", "filter/notpaid", "CHF" },
        { false, true, false, 7, "", "filter/recent", "USD" }, // no currency of its own: the library's
        { true, true, true, 1000, "JPY", "", "JPY" },
    };
    for (const Case& c : cases) {
        // The counter differs in each case, so it is enough to name the failing one in the output.
        SCOPED_TRACE(c.counter);
        shared->setSFeatureDateFormatMDY(c.monthFirst);
        shared->setSShowPayment(c.showPayment);
        shared->setSPaymentDateSignificant(c.paymentDateSignificant);
        shared->setSReferenceCounter(c.counter);
        shared->setSCurrency(QString::fromLatin1(c.currency));
        // The tree node is kept in the library's state and not in the shared record, yet the facts
        // report both together.
        open.library.state()->setCurrentTreeNodeUid(QString::fromLatin1(c.treeNode));
        ASSERT_TRUE(qvSaveAndHandleError(open.library.moc()));

        EXPECT_EQ(zrValueContext(moc).monthFirst, c.monthFirst);
        const ZRLibraryFacts facts = zrLibraryFacts(moc);
        EXPECT_TRUE(facts.hasLibrary);
        EXPECT_TRUE(facts.hasSettings);
        EXPECT_EQ(facts.showPayment, c.showPayment);
        EXPECT_EQ(facts.paymentDateSignificant, c.paymentDateSignificant);
        EXPECT_EQ(facts.treeNodeUid, QString::fromLatin1(c.treeNode));
        // The second case expects "7" and "USD": an open library without a currency falls back to
        // USD, not to the EUR that previews show without a library.
        EXPECT_EQ(previewCounterAndCurrency(moc),
            std::make_pair(QString::number(c.counter), QString::fromLatin1(c.previewCurrency)));
    }

    // Facts read on a worker thread, in a child context, come from the same snapshot.
    ZRLibraryFacts fromWorker;
    // The child context is created and destroyed on the worker, and the result is merely stored
    // there; the checks wait until the thread has ended.
    std::thread worker([&] {
        ObjectContext child(moc);
        fromWorker = zrLibraryFacts(&child);
    });
    // After the join the worker no longer touches fromWorker or the main context, so both can be
    // used here without a lock.
    worker.join();
    // Both flags were set to true by the last case of the loop.
    EXPECT_TRUE(fromWorker.showPayment);
    EXPECT_TRUE(fromWorker.paymentDateSignificant);

    // A removed record leaves the library without settings.
    shared->setDeleted_(true);
    ASSERT_TRUE(qvSaveAndHandleError(open.library.moc()));
    // Deletion is soft, but for the facts a deleted record counts as none, and the month-first
    // setting falls back to false although the last case had set it.
    EXPECT_FALSE(zrLibraryFacts(moc).hasSettings);
    EXPECT_FALSE(zrValueContext(moc).monthFirst);
}

TEST(LibraryEnvironmentOfALibrary, TheLibrarysExchangeModuleIsTheModels)
{
    TestPackage package(QStringLiteral("Rates"));
    LibraryServices services;
    // The hook is part of the services given to the constructor, so it is in place before read and
    // the library makes this module instead of its usual one.
    services.makeExchangeRate = [] { return std::make_unique<CountingExchangeRate>(); };
    CountingExchangeRate::asked.clear();

    // The module of a library read with the hook is asked about foreign-currency documents.
    ZRQuorvelLibrary rated(services);
    ASSERT_EQ(rated.read(package.path, qvLibraryPackageType()), std::nullopt);
    ASSERT_NE(dynamic_cast<CountingExchangeRate*>(rated.exchangeModule()), nullptr);
    EXPECT_EQ(zrExchangeRateModule(rated.moc()).get(), static_cast<ZRExchangeRate*>(rated.exchangeModule()));
    auto* document = DocumentSchema::qvCreateRecordWithMoc(rated.moc());
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(qvSaveAndHandleError(rated.moc()));
    setQvCurrencyCode(*document, QStringLiteral("CHF"));
    // A list of exactly one uid means one request in all, from creating the document through
    // saving it to changing its currency.
    EXPECT_EQ(CountingExchangeRate::asked, QStringList { document->uid() });

    // A module set later replaces it in the model too.
    LogCapture capture;
    // Ownership of the new module passes to the library. From here on the pointer checked earlier
    // must not be used, so the module is asked for again.
    rated.setExchangeModule(std::make_unique<ZRExchangeRateModule>());
    EXPECT_EQ(zrExchangeRateModule(rated.moc()).get(), static_cast<ZRExchangeRate*>(rated.exchangeModule()));
    EXPECT_EQ(rated.exchangeModule()->library(), &rated);
    // A module destroyed while still attached logs an assertion warning, so its absence shows that
    // the replaced module was detached first.
    EXPECT_FALSE(capture.contains(QStringLiteral("assertion")));
    rated.close();
    EXPECT_EQ(rated.environment().exchangeRateModule(), nullptr);
}

TEST(LibraryEnvironmentOfALibrary, OneDeviceIdentifierForModelAndLibrary)
{
    // Defaults of their own: other test processes read the shared "did" at the same time.
    const QString application = QCoreApplication::applicationName();
    // A default QSettings object finds its storage by the application name, so the new name has to
    // be set before the first QSettings below. The unique ending keeps runs at the same time
    // apart.
    QCoreApplication::setApplicationName(application + QStringLiteral("-did-") + qvUUID());
    for (bool libraryFirst : { true, false }) {
        // Removing the value makes the function asked first create an identifier. Both orders are
        // tried, so neither function may rely on the other having run before it.
        QSettings().remove(QStringLiteral("did"));
        const QString first = libraryFirst ? deviceId() : qvDeviceId();
        const QString second = libraryFirst ? qvDeviceId() : deviceId();
        EXPECT_FALSE(first.isEmpty());
        EXPECT_EQ(first, second);
        // The identifier made first is also stored, which is how the second function comes to the
        // same one.
        EXPECT_EQ(QSettings().value(QStringLiteral("did")).toString(), first);
    }
    // An environment's own identifier is what its records get; without one, the user default.
    ZRLibraryEnvironment environment;
    environment.setDeviceId(QStringLiteral("testdevice"));
    EXPECT_EQ(environment.deviceId(), QStringLiteral("testdevice"));
    // Empty text counts as having no identifier of its own, so the environment goes back to the
    // stored one.
    environment.setDeviceId(QString());
    EXPECT_EQ(environment.deviceId(), deviceId());
    // This has to come before the old name is restored: fileName() follows the application name,
    // and in the other order it would name the settings file shared with other test processes.
    QFile::remove(QSettings().fileName());
    QCoreApplication::setApplicationName(application);
}
