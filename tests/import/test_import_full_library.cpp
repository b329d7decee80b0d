// An import into a library whose disk refuses the document's files: the batch hears what happened
// and what to do, and no document is left behind. The refusing folder is a real read-only one
// (see small_mount.h).
#include "import/import_operation.h"

#include "import/import_session.h"
#include "import_fixture.h"
#include "receipt_pdf.h"
#include "small_mount.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

TEST(ImportIntoARefusingLibrary, TheBatchIsToldWhatHappenedAndWhatToDo)
{
    OpenLibrary open;
    const QString assets = QDir(open.package.path).filePath(QStringLiteral("assets"));
    ASSERT_TRUE(QDir().mkpath(assets));
    ReadOnlyFile readOnly(assets);
    if (!readOnly.mounted())
        GTEST_SKIP() << "no right to mount here";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("receipt.pdf"));
    writeFileText(path, receiptPdf({ QStringLiteral("ACME"), QStringLiteral("Total|119,00 EUR") }));

    auto session = std::make_shared<ZRImportSession>();
    ZRImportOperation op;
    op.library = &open.library;
    op.importSession = session;
    op.url = QUrl::fromLocalFile(path);
    std::atomic_bool finished { false };
    std::thread worker([&] {
        op.main();
        finished = true;
    });
    QDeadlineTimer deadline(120000);
    while (!finished && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    QCoreApplication::processEvents();

    EXPECT_EQ(open.documentCount(), 0);
    ASSERT_EQ(session->errorMessages().size(), 1);
    const QString message = session->errorMessages().first();
    EXPECT_TRUE(message.startsWith(QStringLiteral("receipt.pdf: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("could not be written into the library"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Free some space"))) << message.toStdString();
    readOnly.release();
}
