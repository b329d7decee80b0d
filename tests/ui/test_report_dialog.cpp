/*
 * Runs the report dialog end to end against a library filled with sixty documents. A fixture test
 * calls `open()` first, which hands documents to the report module and waits until the preview's
 * pages are laid out. It then flips switches through child widgets found by object name and checks
 * the print document, the stored settings or a written PDF, which command line PDF tools read
 * back. The controller is the hub: it gives access to the dialog, the preview and the print
 * document and it carries saving and printing. Two tests at the end need no fixture and try the
 * printer paper provider and the preview widget alone.
 */
#include "detail_fixture.h"
#include "test_pictures.h"
#include "widget_test_helpers.h"

#include "export/print_operations.h"
#include "model/document_assets.h"
#include "model/settings_schema.h"
#include "pdf_tools.h"
#include "ui/export/pdf_printing.h"
#include "ui/export/print_preview.h"
#include "ui/export/printer_paper_provider.h"
#include "ui/export/report_controller.h"
#include "ui/export/report_module.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {

// Reads the number after the six characters of "Pages:" in pdfinfo's output, so a line "Pages:
// 3" gives 3. Without such a line the answer is -1, which matches no expected count, so a broken
// PDF fails the comparison.
int pdfPageCount(const QByteArray& pdf)
{
    const QString info = QString::fromUtf8(runOnPdf("pdfinfo", {}, pdf).output);
    for (const QString& line : info.split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// A file that cannot be opened gives an empty array; the failure then shows in the checks made on
// the bytes.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps one library, one parent window and one report module per test. `dialog()` and `child()` go
// through the controller's current window, so call them after `open()`.
class ReportDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Odd numbers get 119.00 gross with 19.00 tax, even ones 50.00 without tax, and each third
        // document is a credit. The day is 1 + i % 28, so 27 gives 28 May and 28 gives 1 May,
        // which stays within the month.
        for (int i = 1; i <= 60; ++i) {
            auto* document = DocumentSchema::qvCreateRecordWithMoc(
                moc(), QStringLiteral("doc%1").arg(i), QStringLiteral("Invoice %1").arg(i));
            document->setGross(decimal(i % 2 ? "119.00" : "50.00"));
            document->setTax(decimal(i % 2 ? "19.00" : "0"));
            document->setCredit(i % 3 == 0);
            document->setDate(QDateTime(QDate(2024, 5, 1 + i % 28), QTime(12, 0)));
            // The first two documents alone carry a PDF, so a test that wants attachments reports
            // `documents.mid(0, 2)`.
            if (i <= 2)
                qvAssetSetObjCWithData(
                    *document, invoicePdf(), QStringLiteral("invoice.pdf"), QStringLiteral("application/pdf"));
            documents << document;
        }
        // A fatal failure here keeps the test body from running on a library that was not saved.
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
        parent.resize(1100, 800);
        parent.show();
        module.setLibrary(&library.open.library);
    }
    void TearDown() override
    {
        // The dialog is put away while its parent and the library still exist; the members are
        // destroyed after this.
        if (auto* dialog = module.reportController()->window())
            dialog->hide();
    }

    ObjectContext* moc() { return library.open.library.moc(); }
    ZRReportController& controller() { return *module.reportController(); }
    QDialog* dialog() { return qobject_cast<QDialog*>(controller().window()); }
    // Gives null when no child has both this name and this type. The tests dereference the result
    // at once, so the names must match the dialog's object names exactly.
    template <class T> T* child(const char* name) { return dialog()->findChild<T*>(QString::fromLatin1(name)); }

    /// Opens the report and waits for its preview to be laid out.
    void open(const QList<DocumentSchema*>& reported)
    {
        module.reportForPositions(reported, &parent);
        // A failed assertion leaves only this helper, and the calling test goes on after it.
        ASSERT_TRUE(controller().printDocument());
        ASSERT_TRUE(waitUntil([&] { return controller().printDocument()->completed(); }, 60000));
    }
    /// Saves to `path` and waits until the save has ended; answers whether it succeeded.
    bool saveTo(const QString& path)
    {
        // Empty means that no signal has come yet, which keeps a save that never ended apart from
        // one that ended with false.
        std::optional<bool> finished;
        // Connected before the save starts, so that a result sent from within `saveToPath` is not
        // missed.
        auto connection
            = QObject::connect(&controller(), &ZRReportController::outputFinished, [&](bool ok) { finished = ok; });
        controller().saveToPath(path);
        const bool ended = waitUntil([&] { return finished.has_value(); }, 60000);
        // The lambda writes to a local variable of this function, so it must not stay connected
        // after the return.
        QObject::disconnect(connection);
        EXPECT_TRUE(ended);
        return finished.value_or(false);
    }

    // Members are destroyed from the last to the first, so the module goes before the parent
    // window and the library it was given.
    ImportLibrary library;
    QList<DocumentSchema*> documents;
    QWidget parent;
    ZRReportModule module;
    QTemporaryDir dir;
};

} // namespace

TEST_F(ReportDialogTest, OpensWindowModalOverTheLibraryWindowWithAPreviewOfThePages)
{
    open(documents);
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_EQ(dialog()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog()->parentWidget(), &parent);
    const auto view = controller().printDocument()->existingDocumentView();
    ASSERT_TRUE(view);
    // Sixty documents need more than one page; the three of the second report below fit on one.
    EXPECT_GE(view->pages().size(), 2);
    EXPECT_EQ(controller().preview()->documentWidget()->size(), view->frame().size().toSize());

    // The same dialog serves the next report.
    QDialog* first = dialog();
    dialog()->hide();
    open(documents.mid(0, 3));
    EXPECT_EQ(dialog(), first);
    EXPECT_EQ(controller().printDocument()->existingDocumentView()->pages().size(), 1);
}

TEST_F(ReportDialogTest, SwitchesAreStoredAndRestoredWhenTheDialogOpensAgain)
{
    open(documents.mid(0, 5));
    child<QCheckBox>("showSum")->setChecked(true);
    child<QCheckBox>("showLandscape")->setChecked(true);
    child<QCheckBox>("attach")->setChecked(true);
    child<QLineEdit>("reportTitle")->setText("Spring");
    // `setText` does not emit `editingFinished`, which a line edit sends on Return or when it
    // loses focus, so the test sends it itself.
    Q_EMIT child<QLineEdit>("reportTitle")->editingFinished();
    // The switches change what is laid out, so the sections are read once the document is complete
    // again.
    ASSERT_TRUE(waitUntil([&] { return controller().printDocument()->completed(); }, 60000));
    const auto* section = controller().printDocument()->sections().first().get();
    EXPECT_GT(section->pageSize.width(), section->pageSize.height()) << "landscape paper";
    // The summary flag is looked for in the last of the section's values, after those of the
    // documents.
    EXPECT_TRUE(section->values.last().value("summary").toBool());

    LocalSchema* local = library.open.library.settingsLocal();
    EXPECT_EQ(local->lReportTitle(), "Spring");
    EXPECT_TRUE(local->lReportSum());
    EXPECT_TRUE(local->lReportLandscape());
    EXPECT_TRUE(local->lReportAttach()) << "stored with the next change of another setting";
    EXPECT_TRUE(local->qvReportColumns().has_value());

    // A second module has a dialog of its own, so what it shows must come from the library's
    // settings and not from widgets left over from the first.
    ZRReportModule again;
    again.setLibrary(&library.open.library);
    again.reportForPositions(documents.mid(0, 5), &parent);
    auto* reopened = qobject_cast<QDialog*>(again.reportController()->window());
    EXPECT_TRUE(reopened->findChild<QCheckBox*>("showSum")->isChecked());
    EXPECT_TRUE(reopened->findChild<QCheckBox*>("attach")->isChecked());
    // This switch was not touched above; it shows that restoring does not simply tick every box.
    EXPECT_FALSE(reopened->findChild<QCheckBox*>("showSign")->isChecked());
    EXPECT_EQ(reopened->findChild<QLineEdit*>("reportTitle")->text(), "Spring");
    reopened->hide();
}

TEST_F(ReportDialogTest, SavesTheReportAsOnePDFWithEveryPage)
{
    open(documents);
    const QString path = dir.filePath("Quorvel.pdf");
    ASSERT_TRUE(saveTo(path));
    const QByteArray pdf = fileBytes(path);
    // The expected count comes from the preview and not from a constant, so the file must agree
    // with what the user saw.
    const int pages = int(controller().printDocument()->existingDocumentView()->pages().size());
    EXPECT_EQ(pdfPageCount(pdf), pages);
    EXPECT_EQ(qpdfCheck(pdf).exitCode, 0);
    // Each page is extracted alone with the same first and last number, so "Page 2" has to stand
    // on the second page and not just somewhere in the file.
    for (int n = 1; n <= pages; ++n)
        EXPECT_TRUE(pdftotextOf(pdf, { "-f", QString::number(n), "-l", QString::number(n) })
                        .contains(QStringLiteral("Page %1").arg(n)))
            << n;

    // Saving again over the file moves the old one away first and writes a new one.
    ASSERT_TRUE(saveTo(path));
    EXPECT_EQ(pdfPageCount(fileBytes(path)), pages);
}

TEST_F(ReportDialogTest, WithAttachmentsTheFileContinuesWithTheDocumentsPages)
{
    open(documents.mid(0, 2));
    child<QCheckBox>("attach")->setChecked(true);
    const QString path = dir.filePath("attached.pdf");
    ASSERT_TRUE(saveTo(path));
    const QByteArray pdf = fileBytes(path);
    // One page for the report and two from the attached PDFs, which follow it.
    EXPECT_EQ(pdfPageCount(pdf), 1 + 2);
    EXPECT_TRUE(pdftotextOf(pdf, { "-f", "1", "-l", "1" }).contains("Page 1"));
    EXPECT_TRUE(pdftotextOf(pdf, { "-f", "3", "-l", "3" }).contains("Hardware Store"));
    EXPECT_EQ(qpdfCheck(pdf).exitCode, 0);
}

TEST_F(ReportDialogTest, ASaveThatCannotBeWrittenShowsOneMessageAndIsNotReportedAsSaved)
{
    // Tried with and without attachments, as both ways of writing must end in the same single
    // message.
    for (bool attach : { false, true }) {
        open(documents.mid(0, 2));
        child<QCheckBox>("attach")->setChecked(attach);
        int messages = 0;
        auto answer = answerNextMessageBox([&](QMessageBox*) -> QAbstractButton* {
            ++messages;
            return nullptr;
        });
        // The folder does not exist in the temporary directory, so the file cannot be created
        // there.
        EXPECT_FALSE(saveTo(dir.filePath("no-such-folder/report.pdf"))) << attach;
        EXPECT_EQ(messages, 1) << attach;
        EXPECT_FALSE(QFile::exists(dir.filePath("no-such-folder/report.pdf")));
    }
}

TEST_F(ReportDialogTest, PrintingToAFileGivesPagesWithTheirTextAsSaveDrawsThem)
{
    for (bool attach : { false, true }) {
        open(documents.mid(0, 2));
        child<QCheckBox>("attach")->setChecked(attach);
        const QString output = dir.filePath(attach ? "printed-attached.pdf" : "printed.pdf");
        bool printed = false;
        // Stands in for the printer choice: the job is drawn by the real printing functions, but
        // into a PDF that can be read back. It refers to `output` and `printed` of this pass of
        // the loop.
        controller().setPrintRunner([&](const WTPrintJob& job, bool scaleDown, std::function<void()> finished) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(output);
            zrSetUpPrinterForJob(printer, job);
            printed = zrPrintJob(job, printer, scaleDown);
            // The callback may be empty, and calling an empty `std::function` throws.
            if (finished)
                finished();
        });
        controller().doPrintReport();
        ASSERT_TRUE(waitUntil([&] { return printed; }, 60000)) << attach;
        const QByteArray pdf = fileBytes(output);
        // The two attached pages come on top of the one report page, so 3 against 1.
        EXPECT_EQ(pdfPageCount(pdf), attach ? 3 : 1);
        const QString report = pdftotextOf(pdf, { "-f", "1", "-l", "1" });
        EXPECT_TRUE(report.contains("Page 1")) << attach << report.toStdString();
        EXPECT_EQ(dialog()->isVisible(), attach) << "without attachments the dialog closes at once";
        // Taken away before the variables the runner refers to go out of scope.
        controller().setPrintRunner({});
    }
}

TEST_F(ReportDialogTest, PrintingTheReportOffersAPreviewOfItsPages)
{
    open(documents);
    const int pages = int(controller().printDocument()->existingDocumentView()->pages().size());
    ASSERT_GE(pages, 2);
    // No runner is set here, so the controller takes its own way and brings up Qt's print preview.
    controller().doPrintReport();
    QPrintPreviewDialog* preview = nullptr;
    // The lambda stores what it finds, so `preview` is set once the wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (preview = parent.findChild<QPrintPreviewDialog*>()) != nullptr; }, 60000));
    auto* widget = preview->findChild<QPrintPreviewWidget*>();
    ASSERT_TRUE(widget);
    EXPECT_TRUE(waitUntil([&] { return widget->pageCount() == pages; }, 60000)) << widget->pageCount();
    EXPECT_EQ(preview->windowModality(), Qt::WindowModal);
    // Closes the preview without printing.
    preview->reject();
}

TEST_F(ReportDialogTest, ScreenshotOfTheReportDialog)
{
    open(documents);
    child<QCheckBox>("showSum")->setChecked(true);
    ASSERT_TRUE(waitUntil([&] { return controller().printDocument()->completed(); }, 60000));
    // Lets waiting resize and paint events run before the picture is taken.
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(keepTestPicture(dialog()->grab().toImage(), QStringLiteral("report_dialog.png")));
}

TEST(PrinterPaperProvider, WithoutPrintersTheLocalesPaperServes)
{
    // The provider's answers depend on the printers installed, so the checks hold only where there
    // are none.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "this machine has printers";
    const ZRPrinterPaperProvider provider;
    EXPECT_EQ(provider.defaultPaper().size, zrFallbackPaper().size);
    EXPECT_TRUE(provider.papers().isEmpty()) << "the kit then offers the standard sizes";
    EXPECT_FALSE(provider.papersForPrinter("No Such Printer"));
}

TEST(PrintPreview, ASmallerPreviewIsCentredAndALargerOneScrolls)
{
    // Declared before the preview that points to it, so it is destroyed after it.
    WTPrintDocument document;
    auto section = std::make_shared<WTPrintDocumentSection>();
    section->pageSize = QSizeF(300, 400);
    section->values = { QVariantMap { { "n", 1 } } };
    document.setSections({ section });
    WTPrintPreview preview;
    preview.setPrintDocument(&document);
    ASSERT_TRUE(waitUntil([&] { return document.completed(); }));
    const QSize content = preview.documentWidget()->size();
    // The page measures 300 by 400 and the widget is 40 larger in both directions.
    EXPECT_EQ(content, QSize(340, 440));

    preview.resize(1000, 900);
    preview.show();
    // A hidden widget gets its resize event when it is shown, so the position is read after the
    // events have run.
    QCoreApplication::processEvents();
    const QRect placed = preview.documentWidget()->geometry();
    const QSize area = preview.viewport()->size();
    // Integer halves: in a viewport 1000 wide the widget starts at (1000 - 340) / 2 = 330.
    EXPECT_EQ(placed.left(), (area.width() - content.width()) / 2);
    EXPECT_EQ(placed.top(), (area.height() - content.height()) / 2);

    // Now smaller than the 340 by 440 content both ways, so both scroll bars need a range.
    preview.resize(200, 200);
    QCoreApplication::processEvents();
    EXPECT_GT(preview.verticalScrollBar()->maximum(), 0);
    EXPECT_GT(preview.horizontalScrollBar()->maximum(), 0);
}
