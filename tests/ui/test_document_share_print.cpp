/*
 * Drives the share menu, the portal's mail and open calls, and printing through an opened window,
 * then judges the outcome from outside: D-Bus messages caught by a fake portal, PDFs read back
 * with pdfinfo, and a rendered page. The fixture tests keep one order: create documents and attach
 * PDFs, save, open the window, show the list, select, and only then act on target(). A print
 * dialog is answered by a polling timer, which has to be running before printing starts. The last
 * test needs no window and hands a printer straight to the print job.
 */
#include "document_actions_fixture.h"
#include "notification_test_bus.h"
#include "widget_test_helpers.h"

#include "ui/export/document_print.h"

#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QPen>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <poppler-qt6.h>

#include <unistd.h>

namespace {

/// The desktop portal's Email and OpenURI calls as a fake portal on a private bus receives them.
class FakePortal : public QDBusVirtualObject {
public:
    // Holds paths instead of descriptors, because they are resolved while the message still keeps
    // the files open.
    struct Call {
        QString member;
        QStringList files; ///< the paths behind the handed descriptors
        QVariantMap options;
    };
    explicit FakePortal(QDBusConnection connection)
        : m_connection(std::move(connection))
    {
        // QtDBus can marshal a descriptor list held in a QVariant only once its type is
        // registered; the registration holds for the whole process.
        qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
        // The object comes before the service name, so a caller that finds the name also finds the
        // object. If the first step fails, the name is not claimed.
        m_registered = m_connection.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), this)
            && m_connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakePortal() override
    {
        m_connection.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }
    bool isRegistered() const { return m_registered; }
    // Kept in order of arrival and not cleared between actions, so a test's second action is found
    // at index 1.
    QList<Call> calls;

    QString introspect(const QString&) const override { return {}; }
    // Takes any member without checking interface or signature, records it and answers at once.
    // Delivery needs a running event loop, so tests wait for `calls` to grow instead of reading it
    // right after an action.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        Call call;
        call.member = message.member();
        const QList<QVariant> args = message.arguments();
        for (const QVariant& arg : args) {
            // A single descriptor arrives as a finished value, while the options map arrives as a
            // QDBusArgument still to be unpacked. Plain strings match neither branch and are
            // dropped.
            if (arg.canConvert<QDBusUnixFileDescriptor>())
                call.files.append(pathOf(arg.value<QDBusUnixFileDescriptor>()));
            else if (arg.canConvert<QDBusArgument>())
                call.options = qdbus_cast<QVariantMap>(arg.value<QDBusArgument>());
        }
        // The list inside the map is itself still packed and needs a second unpacking. Descriptors
        // from here and from direct arguments end in the same `files`, so tests check both calls
        // alike.
        if (call.options.contains(QStringLiteral("attachment_fds"))) {
            QList<QDBusUnixFileDescriptor> fds;
            call.options.value(QStringLiteral("attachment_fds")).value<QDBusArgument>() >> fds;
            for (const QDBusUnixFileDescriptor& fd : fds)
                call.files.append(pathOf(fd));
        }
        calls.append(call);
        // The same request path answers each call, and no signal follows it.
        connection.send(message.createReply(
            QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/1")))));
        return true;
    }

private:
    // Linux shows each open descriptor as a link to its file under /proc/self/fd. This works only
    // while the descriptor is open.
    static QString pathOf(const QDBusUnixFileDescriptor& fd)
    {
        return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd.fileDescriptor())).symLinkTarget();
    }
    QDBusConnection m_connection;
    bool m_registered = false;
};

// Separators become "-", so one list comparison checks the grouping as well as the order of the
// entries.
QStringList menuTitles(QMenu* menu)
{
    QStringList titles;
    for (QAction* a : menu->actions())
        titles.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return titles;
}

/// pdfinfo's "Key: value" lines of the file.
QMap<QString, QString> pdfInfo(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), { path });
    // If pdfinfo cannot be started, this records a failure and the map stays empty.
    EXPECT_TRUE(process.waitForFinished(60000));
    QMap<QString, QString> info;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
        // The cut is at the first colon, so a value with colons of its own, such as a time, stays
        // whole. Empty lines give -1 and are skipped.
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0)
            info.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return info;
}

class DocumentSharePrintTest : public DocumentActionsTest {
protected:
    /// Answers the next print dialog by printing to `output`.
    std::unique_ptr<QTimer> printTo(const QString& output)
    {
        // The caller must hold the returned timer until the dialog is answered; destroying it
        // earlier ends the polling and leaves the dialog open.
        auto timer = std::make_unique<QTimer>();
        QTimer* raw = timer.get();
        QObject::connect(raw, &QTimer::timeout, [raw, output] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            // Ticks before the dialog is visible do nothing, and the next one tries again.
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before answering, so a later tick cannot answer a second dialog.
            raw->stop();
            // Fixed format, paper and orientation make the result independent of the machine's
            // default printer.
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(output);
            dialog->printer()->setPageSize(QPageSize(QPageSize::A4));
            dialog->printer()->setPageOrientation(QPageLayout::Portrait);
            dialog->done(QDialog::Accepted);
        });
        raw->start(10);
        return timer;
    }
    QStringList tmpFiles()
    {
        // Without a temporary folder the list is empty, so a comparison before and after printing
        // works even if the folder does not exist yet.
        const std::optional<QString> folder = lib().assetStore().getTmpFolder();
        return folder ? QDir(*folder).entryList(QDir::Files) : QStringList();
    }
    void printAndWait(bool formatted, const QString& output)
    {
        // Started before the print call, which may not return until its dialog is closed, and kept
        // in scope until the wait is over.
        auto answer = printTo(output);
        target()->printFormatted(formatted, false);
        // A file with content is not enough: the wait also needs every modal widget gone. A failed
        // ASSERT here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(
            waitUntil([&] { return QFileInfo(output).size() > 0 && !QApplication::activeModalWidget(); }, 60000));
        // Lets events still queued after printing run before the test looks at files.
        QCoreApplication::processEvents();
    }
    QTemporaryDir out;
};

TEST_F(DocumentSharePrintTest, TheShareMenuOffersOutputsAndServicesOnlyForDocumentsWithAPdf)
{
    document(QStringLiteral("scan"));
    attachPdf(get(QStringLiteral("scan")), { QPageSize(QPageSize::A5) });
    document(QStringLiteral("empty"), QDate(2024, 1, 2));
    save();
    openWindow();
    show(QStringLiteral("all"));
    select({ QStringLiteral("empty") });
    QMenu* menu = target()->shareMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menuTitles(menu),
        QStringList({ "Export...", "Report...", "-", "Print Documents...", "Print Documents Formatted...", "-" }));
    // With nothing selected the menu stands for all listed documents. "scan" is among them and has
    // a PDF, so the last two entries appear.
    rows()->setSelectionIndexes({});
    menu = target()->shareMenu();
    EXPECT_EQ(menuTitles(menu),
        QStringList({ "Export...", "Report...", "-", "Print Documents...", "Print Documents Formatted...", "-",
            "Email...", "Open With..." }))
        << "all listed documents when none is selected";
}

TEST_F(DocumentSharePrintTest, MailAndOpenWithHandTheNamedPdfCopiesToThePortal)
{
    if (!PrivateBus::available())
        GTEST_SKIP() << "no dbus-daemon";
    // Declared before the portal, so it is destroyed after it and the portal can still unregister.
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    FakePortal portal(bus.connect());
    ASSERT_TRUE(portal.isRegistered());
    document(QStringLiteral("scan"))->setTitle(QStringLiteral("Bakery"));
    attachPdf(get(QStringLiteral("scan")), { QPageSize(QPageSize::A5) });
    document(QStringLiteral("empty"), QDate(2024, 1, 2));
    save();
    openWindow();
    show(QStringLiteral("all"));
    // Must come before the first share action, so that the calls go to the private bus and not to
    // the desktop session's portal.
    target()->setPortalBus(bus.connect());
    select({ QStringLiteral("scan"), QStringLiteral("empty") });

    target()->doShareByEmail();
    ASSERT_TRUE(waitUntil([&] { return portal.calls.size() == 1; }));
    // fileName() drops any folder part, as only the last path component is compared.
    const QString name
        = QFileInfo(promisedFileNameTorso(*get(QStringLiteral("scan"))) + QStringLiteral(".pdf")).fileName();
    EXPECT_EQ(portal.calls.at(0).member, QStringLiteral("ComposeEmail"));
    ASSERT_EQ(portal.calls.at(0).files.size(), 1) << "the document without a PDF is left out";
    EXPECT_EQ(QFileInfo(portal.calls.at(0).files.first()).fileName(), name);
    EXPECT_FALSE(portal.calls.at(0).files.first().startsWith(lib().fileUrl())) << "a copy, not the package's file";

    target()->doShareOpenWith();
    ASSERT_TRUE(waitUntil([&] { return portal.calls.size() == 2; }));
    EXPECT_EQ(portal.calls.at(1).member, QStringLiteral("OpenFile"));
    ASSERT_EQ(portal.calls.at(1).files.size(), 1);
    EXPECT_EQ(QFileInfo(portal.calls.at(1).files.first()).fileName(), name);
    EXPECT_EQ(portal.calls.at(1).options.value(QStringLiteral("ask")), QVariant(true));
}

TEST_F(DocumentSharePrintTest, PrintingOneDocumentPrintsItsOwnPdfUnderItsExportName)
{
    document(QStringLiteral("scan"))->setTitle(QStringLiteral("Bakery"));
    attachPdf(get(QStringLiteral("scan")), { QPageSize(QPageSize::A5), QPageSize(QPageSize::A5) });
    save();
    openWindow();
    show(QStringLiteral("all"));
    select({ QStringLiteral("scan") });
    const QString own = *qvAssetFileUrl(*get(QStringLiteral("scan")));
    // Taken before printing, so files already in the folder do not count against the print.
    const QStringList before = tmpFiles();
    const QString output = out.filePath(QStringLiteral("one.pdf"));
    printAndWait(false, output);
    const auto info = pdfInfo(output);
    EXPECT_EQ(info.value(QStringLiteral("Title")), promisedFileNameTorso(*get(QStringLiteral("scan"))));
    EXPECT_EQ(info.value(QStringLiteral("Pages")), QStringLiteral("2"));
    EXPECT_EQ(tmpFiles(), before) << "no temporary file";
    EXPECT_TRUE(QFileInfo::exists(own)) << "the document's own PDF stays";
}

TEST_F(DocumentSharePrintTest, PrintingTwoPrintsTheJoinedPdfAndRemovesIt)
{
    document(QStringLiteral("a"));
    attachPdf(get(QStringLiteral("a")), { QPageSize(QPageSize::A5) });
    document(QStringLiteral("b"), QDate(2024, 1, 2));
    attachPdf(get(QStringLiteral("b")), { QPageSize(QPageSize::A5), QPageSize(QPageSize::A5) });
    save();
    openWindow();
    show(QStringLiteral("all"));
    select({ QStringLiteral("a"), QStringLiteral("b") });
    const QString output = out.filePath(QStringLiteral("two.pdf"));
    printAndWait(false, output);
    // Asserted before `written.first()` is used below, which needs a non-empty list.
    ASSERT_EQ(exportModule().written.size(), 1);
    const auto info = pdfInfo(output);
    EXPECT_EQ(info.value(QStringLiteral("Title")), QStringLiteral("Quorvel"));
    // One page from "a" plus two from "b".
    EXPECT_EQ(info.value(QStringLiteral("Pages")), QStringLiteral("3"));
    // Polled, because the removal may come after the output is complete.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(exportModule().written.first()); }))
        << "the joined PDF is removed";
}

TEST_F(DocumentSharePrintTest, WithoutAJoinedPdfOnlyOneDocumentCanBePrinted)
{
    document(QStringLiteral("a"));
    document(QStringLiteral("b"), QDate(2024, 1, 2));
    save();
    openWindow();
    show(QStringLiteral("all"));
    select({ QStringLiteral("a"), QStringLiteral("b") });
    EXPECT_TRUE(target()->canPrint(rows()->selectedObjects(), false)) << "the test module joins";
    exportModule().setLibrary(nullptr);
    // From here on joining is not on offer: two documents are refused, and so is a single one
    // formatted, but a single one unformatted still prints.
    lib().setExporter(std::make_unique<ZRExport>());
    EXPECT_FALSE(target()->canPrint(rows()->selectedObjects(), false));
    EXPECT_FALSE(target()->canPrint({ get(QStringLiteral("a")) }, true));
    EXPECT_TRUE(target()->canPrint({ get(QStringLiteral("a")) }, false));
    QMenu* menu = target()->shareMenu();
    ASSERT_TRUE(menu);
    // Both documents are still selected, so no print entry is left; neither has a PDF, so nothing
    // follows the last separator.
    EXPECT_EQ(menuTitles(menu), QStringList({ "Report...", "-", "-" }));
}

TEST(DocumentPrintJob, ALandscapeA3PageIsTurnedAndScaledIntoPortraitA4)
{
    // An A3 landscape page framed along its edges: every side of the frame must land on the paper.
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("a3.pdf"));
    {
        // The block ends painter and writer, in that order, which completes the file before it is
        // read.
        QPdfWriter writer(input);
        // At 72 dpi one unit is one point, so the page is about 1191 by 842 units.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(420, 297), QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        painter.setPen(QPen(Qt::black, 24));
        // The 24-wide pen is centred on its line. Inset by 12, it covers 0 to 24 and its outer
        // edge lies on the page edge.
        painter.drawRect(QRectF(0, 0, writer.width(), writer.height()).adjusted(12, 12, -12, -12));
    }
    const QString output = dir.filePath(QStringLiteral("printed.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(output);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    ASSERT_TRUE(ZRDocumentPrintJob::printPdf(input, printer, false));
    // The expected text has 18 characters; whatever pdfinfo adds after it is cut off.
    EXPECT_EQ(pdfInfo(output).value(QStringLiteral("Page size")).left(18), QStringLiteral("595 x 842 pts (A4)"));

    const std::unique_ptr<Poppler::Document> printed = Poppler::Document::load(output);
    ASSERT_TRUE(printed && printed->numPages() == 1);
    // 36 dpi is half a pixel per point, so A4 becomes about 298 by 421 pixels and the scaled frame
    // stays several pixels thick.
    const QImage image = printed->page(0)->renderToImage(36, 36);
    // Grows to the smallest rectangle around all dark pixels.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_GT(box.height(), box.width()) << "turned to the paper";
    const auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    // Were the top side cut off, box.top() would cross only the two uprights and its middle pixel
    // would be light. The same holds for the other sides.
    EXPECT_TRUE(dark(box.center().x(), box.top()) && dark(box.center().x(), box.bottom())) << "top and bottom sides";
    EXPECT_TRUE(dark(box.left(), box.center().y()) && dark(box.right(), box.center().y())) << "left and right sides";
    // A light centre shows a frame and not a filled page.
    EXPECT_FALSE(dark(box.center().x(), box.center().y()));
}

} // namespace
