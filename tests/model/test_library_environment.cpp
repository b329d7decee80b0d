// A context's library environment: what a record reads without one, what a child inherits, and the
// default currency shared between the sync thread and the GUI thread.
#include <gtest/gtest.h>

#include "qt_printers.h"

#include "model/context_helpers.h"
#include "model/document_values.h"
#include "model/library_environment.h"
#include "model/schema.h"
#include "store/object_context.h"

#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace {

std::unique_ptr<ObjectContext> makeContext(const QTemporaryDir& dir)
{
    return QuorvelManagedObjectModel::shared().createManagedObjectContext(
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("library.sqlite"))));
}

} // namespace

TEST(LibraryEnvironment, ChildrenAnswerTheirParentsAndNoEnvironmentGivesTheFallbacks)
{
    QTemporaryDir dir;
    std::unique_ptr<ObjectContext> moc = makeContext(dir);
    ASSERT_TRUE(moc);
    // Without an environment: the fallback currency, no library, the defaults of previews.
    EXPECT_EQ(zrLibraryEnvironment(moc.get()), nullptr);
    EXPECT_EQ(zrLibraryEnvironment(nullptr), nullptr);
    EXPECT_EQ(DocumentSchema::defaultCurrencyCode(moc.get()), QStringLiteral("USD"));
    DocumentSchema::setDefaultCurrencyCode(moc.get(), QStringLiteral("CHF")); // nowhere to keep it
    EXPECT_EQ(DocumentSchema::qvCreateRecordWithMoc(moc.get())->currencyCode(), QStringLiteral("USD"));
    EXPECT_FALSE(zrLibraryFacts(moc.get()).hasLibrary);
    EXPECT_EQ(zrDocumentLibrary(moc.get()), nullptr);
    EXPECT_EQ(zrExchangeRateModule(moc.get()), nullptr);
    EXPECT_EQ(zrValueContext(moc.get()).currencyCode, QStringLiteral("USD"));
    EXPECT_EQ(zrTemplateLibraryInfo(moc.get()).referenceCounter, 1);
    EXPECT_EQ(zrTemplateLibraryInfo(moc.get()).currency, QStringLiteral("EUR"));

    auto environment = std::make_shared<ZRLibraryEnvironment>();
    moc->setEnvironment(environment);
    environment->setDeviceId(QStringLiteral("device0000000000000000000b"));
    ObjectContext child(moc.get());
    ObjectContext grandchild(&child);
    EXPECT_EQ(zrLibraryEnvironment(&grandchild), environment.get());
    // Set in a child (as a sync round does), read in the main context and by new records anywhere.
    DocumentSchema::setDefaultCurrencyCode(&grandchild, QStringLiteral("CHF"));
    EXPECT_EQ(DocumentSchema::defaultCurrencyCode(moc.get()), QStringLiteral("CHF"));
    EXPECT_EQ(zrValueContext(&child).currencyCode, QStringLiteral("CHF"));
    DocumentSchema* document = DocumentSchema::qvCreateRecordWithMoc(&grandchild);
    EXPECT_EQ(document->currencyCode(), QStringLiteral("CHF"));
    EXPECT_TRUE(isDefaultCurrency(*document));
    EXPECT_EQ(SourceSchema::qvCreateRecordWithMoc(&child)->did(), QStringLiteral("device0000000000000000000b"));

    // A child may carry an environment of its own.
    auto own = std::make_shared<ZRLibraryEnvironment>();
    child.setEnvironment(own);
    EXPECT_EQ(zrLibraryEnvironment(&grandchild), own.get());
    EXPECT_EQ(DocumentSchema::defaultCurrencyCode(&grandchild), QStringLiteral("USD"));
    EXPECT_EQ(zrLibraryEnvironment(moc.get()), environment.get());
}

TEST(LibraryEnvironment, DefaultCurrencyIsReadAcrossThreads)
{
    ZRLibraryEnvironment environment;
    EXPECT_EQ(environment.valueContext().currencyCode, environment.defaultCurrencyCode());
    const QString before = environment.defaultCurrencyCode();
    std::atomic<bool> done { false };
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            environment.setDefaultCurrencyCode(i % 2 ? QStringLiteral("EUR") : QStringLiteral("CHF"));
        done = true;
    });
    int reads = 0;
    while (!done || reads < 100) {
        const QString code = environment.defaultCurrencyCode();
        ASSERT_TRUE(code == QLatin1String("EUR") || code == QLatin1String("CHF") || code == before);
        ++reads;
    }
    writer.join();
}
