/*
 * Drives the export options dialog, its column list and the save panel through their real widgets,
 * over a library holding one document. The path is the user's: the fixture asks the module for an
 * export, switches are clicked by object name, start brings up the save panel, and accepting that
 * panel begins the run, which ends in a signal or a message box. Switches and column order are
 * kept in the library's local settings, while the help host lies in QSettings and outlives a
 * fixture. Spies and message box answers are set up before the step they watch.
 */
#include "event_wait.h"
#include "export/export_library.h"
#include "test_pictures.h"
#include "ui/export/columns_config_view_controller.h"
#include "ui/export/export_controller.h"
#include "ui/export/export_module.h"
#include "ui/toolkit/localize.h"
#include "widget_test_helpers.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Keeps the list's order, so that a move can be checked by comparing strings. A column without an
// id gives an empty string and still takes its place.
QStringList ids(const ZRColumnList& list)
{
    QStringList result;
    for (const QVariant& column : list)
        result.append(column.toMap().value(QStringLiteral("id")).toString());
    return result;
}

/// Drops the payload of dragging `row` into the gap before `gap`, as the table's drag does.
bool dragRow(ZRColumnsTableModel& model, int row, int gap)
{
    // The caller owns what mimeData() returns, so it is held here until the drop is done. A null
    // payload counts as a failed drag.
    std::unique_ptr<QMimeData> payload(model.mimeData({ model.index(row, 1) }));
    return payload && model.dropMimeData(payload.get(), Qt::CopyAction, gap, 0, QModelIndex());
}

// The base is built first and destroyed last, so the window and the list of documents come and go
// while the library exists.
struct ExportDialogLibrary : ExportLibrary {
    QMainWindow window;
    QList<DocumentSchema*> documents;

    ExportDialogLibrary()
        : ExportLibrary(services())
    {
        DocumentFacts facts;
        facts.title = QStringLiteral("Invoice");
        facts.gross = dec("12.5");
        documents.append(add(facts));
        window.resize(900, 700);
        window.show();
    }
    // Static because it runs as the argument of the base's constructor, before the window and the
    // documents exist.
    static LibraryServices services()
    {
        LibraryServices made;
        made.makeExport = [] { return std::make_unique<ZRExportModule>(); };
        return made;
    }
    // The cast relies on services() above, which makes the library's exporter a ZRExportModule.
    ZRExportModule& module() { return *dynamic_cast<ZRExportModule*>(library.exporter()); }
    // The tests reach the controller, and through it dialog(), button() and box(), only after
    // open() has asked for an export.
    ZRExportController& controller() { return *module().exportController(); }
    QWidget* dialog() { return controller().window(); }
    QPushButton* button(const char* name) { return dialog()->findChild<QPushButton*>(QString::fromLatin1(name)); }
    // The object name of a switch is also the key of its setting, so a test can use one string for
    // both. An unknown name gives null.
    QCheckBox* box(const char* key) { return dialog()->findChild<QCheckBox*>(QString::fromLatin1(key)); }
    // A failed ASSERT leaves only this method, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    void open()
    {
        module().exportForPositions(documents, &window);
        ASSERT_TRUE(waitUntil([&] { return dialog()->isVisible(); }));
    }
};

TEST(ColumnsConfig, DraggingOneRowMovesItIntoTheGapAndTellsTheOwner)
{
    ExportLibrary fixture;
    ZRColumnsConfigViewController* controller
        = ZRViewController::create<ZRColumnsConfigViewController>(&fixture.library);
    // Declared before the model tester and the spy, so the controller is deleted after both of
    // them.
    std::unique_ptr<QObject> owner(controller);
    // Checks the model's consistency on each change it signals and aborts the test on a breach, so
    // the drags below also test the row signals.
    QAbstractItemModelTester tester(controller->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changes(controller, &ZRColumnsConfigViewController::didChangeColConfig);
    // With no stored list the controller falls back to its own 20 columns. The spy is already
    // listening, so a count of 0 proves the silence.
    controller->setColumns(std::nullopt);
    EXPECT_EQ(changes.count(), 0) << "the list given is shown silently";
    ASSERT_EQ(controller->model()->rowCount(), 20);
    EXPECT_EQ(controller->view()->findChild<QTableView*>()->model(), controller->model());

    ZRColumnsTableModel& model = *controller->model();
    // The list starts as reference, date, paid, provider, category, tags. Row 4, category, goes
    // into the gap before row 1, and date, paid and provider each move down by one.
    ASSERT_TRUE(dragRow(model, 4, 1));
    EXPECT_EQ(ids(controller->columns()).mid(0, 6),
        QStringList({ "reference", "category", "date", "paid", "provider", "tags" }));
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.first().first().value<ZRColumnList>(), controller->columns());

    // Only between rows, only our own rows.
    std::unique_ptr<QMimeData> payload(model.mimeData({ model.index(0, 0) }));
    // Row -1 with a valid parent is how Qt describes a drop onto an item instead of between two.
    EXPECT_FALSE(model.canDropMimeData(payload.get(), Qt::CopyAction, -1, -1, model.index(3, 0)));
    QMimeData foreign;
    foreign.setText(QStringLiteral("0"));
    EXPECT_FALSE(model.dropMimeData(&foreign, Qt::CopyAction, 2, 0, QModelIndex()));
    // The invalid index stands for the list itself. Drops are enabled there and not on a row,
    // which leaves the view only the gaps as targets.
    EXPECT_TRUE(model.flags(QModelIndex()) & Qt::ItemIsDropEnabled);
    EXPECT_FALSE(model.flags(model.index(3, 0)) & Qt::ItemIsDropEnabled);
    EXPECT_EQ(changes.count(), 1);

    // The check box shows and hides.
    const QModelIndex check = model.index(0, 0);
    // Row 0 is still reference, as the drag began and ended below it. It is hidden at first, and
    // the check state is the inverse of the hidden flag.
    EXPECT_EQ(model.data(check, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    ASSERT_TRUE(model.setData(check, Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(controller->getContentAt(0)->value("hidden").toBool());
    EXPECT_EQ(model.data(check, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_EQ(changes.count(), 2);
    // With 20 columns the last valid index is 19, and one past it gives no value instead of a
    // column.
    EXPECT_EQ(controller->getContentAt(20), std::nullopt);
}

TEST(ExportDialog, StartNeedsAnOutputAndSwitchesAreStoredAsFlipped)
{
    ExportDialogLibrary fixture;
    ASSERT_NO_FATAL_FAILURE(fixture.open());
    // Window modality blocks the parent window and its ancestors, not the whole application.
    EXPECT_TRUE(fixture.dialog()->isModal());
    EXPECT_EQ(fixture.dialog()->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(fixture.button("start")->isEnabled());
    // The library's export module writes every output, so every switch is offered.
    for (const char* shown : { "lExportXLS", "lExportDATEV", "lExportPDFFormatted", "lExportPDFDuplex" })
        EXPECT_TRUE(fixture.box(shown)->isVisibleTo(fixture.dialog())) << shown;
    EXPECT_TRUE(fixture.dialog()->findChild<QComboBox*>("ExportPDFMode")->isVisibleTo(fixture.dialog()));
    EXPECT_TRUE(fixture.dialog()->findChild<QComboBox*>("lExportXLSGrouped")->isVisibleTo(fixture.dialog()));
    for (const char* key :
        { "lExportCSV", "lExportJSON", "lExportPDF", "lExportOriginal", "lExportXLS", "lExportDATEV" }) {
        // Each output is switched on and off again before the next, so start is enabled by that
        // one output alone. The setting is read before start is pressed, which shows that the
        // click itself stores it.
        fixture.box(key)->click();
        EXPECT_TRUE(fixture.button("start")->isEnabled()) << key;
        EXPECT_TRUE(fixture.library.settingsLocal()->flagValue(QString::fromLatin1(key))) << key;
        fixture.box(key)->click();
        EXPECT_FALSE(fixture.button("start")->isEnabled()) << key;
    }
    fixture.box("lExportZIP")->click();
    EXPECT_FALSE(fixture.button("start")->isEnabled()) << "a ZIP of nothing";
    // The switch is stored even though it does not enable start, since packing is not an output of
    // its own.
    EXPECT_TRUE(fixture.library.settingsLocal()->lExportZIP());
    fixture.button("cancel")->click();
    EXPECT_FALSE(fixture.dialog()->isVisible());
}

// The help button needs a help site; without one it is not offered.
TEST(ExportDialog, TheHelpButtonIsOfferedOnlyWithAHelpSite)
{
    for (const bool site : { false, true }) {
        if (site)
            QSettings().setValue(QStringLiteral("HelpHost"), QStringLiteral("help.example.com"));
        else
            QSettings().remove(QStringLiteral("HelpHost"));
        // Built after the setting is written, so each pass opens a new dialog under the host
        // setting it tests.
        ExportDialogLibrary fixture;
        ASSERT_NO_FATAL_FAILURE(fixture.open());
        ASSERT_TRUE(fixture.button("help"));
        // The button exists in both passes and is only hidden, so the lookup above must succeed
        // without a host too.
        EXPECT_EQ(fixture.button("help")->isHidden(), !site);
        fixture.button("cancel")->click();
    }
    // The last pass leaves the host set, and QSettings would carry it into later tests.
    QSettings().remove(QStringLiteral("HelpHost"));
}

TEST(ExportDialog, ADraggedOrderSurvivesCancel)
{
    ExportDialogLibrary fixture;
    ASSERT_NO_FATAL_FAILURE(fixture.open());
    ZRColumnsConfigViewController* columns = fixture.controller().colConfigController();
    // Row 1 goes into the gap before row 0, so date, second by default, becomes first.
    ASSERT_TRUE(dragRow(*columns->model(), 1, 0));
    const QStringList order = ids(columns->columns());
    EXPECT_EQ(order.first(), QStringLiteral("date"));
    fixture.button("cancel")->click();
    ASSERT_TRUE(fixture.library.settingsLocal()->qvExportColumns());
    EXPECT_EQ(ids(fixture.library.settingsLocal()->qvExportColumns()->toVariant().toList()), order);

    // Opening again must show the dragged order and not the default one, so cancel undoes nothing
    // in the column list.
    ASSERT_NO_FATAL_FAILURE(fixture.open());
    EXPECT_EQ(ids(fixture.controller().colConfigController()->columns()), order);
    fixture.button("cancel")->click();
}

TEST(ExportDialog, TheTargetIsAZipFileOrAFolderAndTheRunWritesThere)
{
    for (const bool zip : { false, true }) {
        ExportDialogLibrary fixture;
        QTemporaryDir out;
        ASSERT_NO_FATAL_FAILURE(fixture.open());
        fixture.box("lExportCSV")->click();
        if (zip)
            fixture.box("lExportZIP")->click();
        // Listens before start is clicked, so the end of the run can't be missed however fast it
        // is.
        QSignalSpy finished(&fixture.module(), &ZRExportModule::exportFinished);
        fixture.button("start")->click();
        ASSERT_TRUE(
            waitUntil([&] { return fixture.module().targetDialog() && fixture.module().targetDialog()->isVisible(); }));
        QFileDialog* target = fixture.module().targetDialog();
        EXPECT_EQ(target->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(target->windowModality(), Qt::WindowModal);
        EXPECT_EQ(target->defaultSuffix(), zip ? QStringLiteral("zip") : QString());
        EXPECT_EQ(QFileInfo(target->selectedFiles().value(0)).fileName(),
            zip ? QStringLiteral("Quorvel Space Export.zip") : QStringLiteral("Quorvel Space Export"));

        const QString path = out.filePath(zip ? "Chosen.zip" : "Chosen");
        target->setDirectory(out.path());
        // As the user types a new name.
        auto* name = target->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The test needs Qt's own file dialog, as a native one has no such child widget.
        ASSERT_NE(name, nullptr);
        name->setText(QFileInfo(path).fileName());
        // Makes sure the typed name has reached the selection before it is accepted, or the run
        // would write elsewhere.
        ASSERT_EQ(target->selectedFiles(), QStringList({ path }));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(target, "accept", Qt::DirectConnection);
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
        EXPECT_EQ(finished.first().first().value<ZRExportResult>().status, ZRExportResult::Status::Completed);
        EXPECT_EQ(zip ? zipListing(path) : listing(path), QStringList({ "Quorvel.csv" })) << zip;
    }
}

TEST(ExportDialog, AFailedRunShowsItsMessageOnce)
{
    ExportDialogLibrary fixture;
    QTemporaryDir out;
    // Set directly because no options dialog is opened here. This call is given its target path,
    // so there is no save panel either.
    fixture.library.settingsLocal()->setLExportCSV(true);
    // A plain file stands where the target needs a folder, so creating file/Export must fail.
    putFile(out.filePath("file"), "x");
    QString shown;
    // Installed before the export starts, since the message box comes up during the call and would
    // otherwise wait for a user.
    auto answer = answerNextMessageBox([&](QMessageBox* box) {
        shown = box->text();
        return box->button(QMessageBox::Ok);
    });
    fixture.module().exportForPositions(fixture.documents, out.filePath("file") + "/Export", false, &fixture.window);
    EXPECT_EQ(shown, localizedText(QStringLiteral("Folder creation did fail. Aborting.")));
}

// The run's questions and alerts come once the save panel has gone, never behind it.
TEST(ExportDialog, TheSavePanelHasGoneBeforeTheRunAsksOrAlerts)
{
    ExportDialogLibrary fixture;
    QTemporaryDir out;
    putFile(out.filePath("file"), "x");
    ASSERT_NO_FATAL_FAILURE(fixture.open());
    fixture.box("lExportCSV")->click();
    fixture.button("start")->click();
    ASSERT_TRUE(
        waitUntil([&] { return fixture.module().targetDialog() && fixture.module().targetDialog()->isVisible(); }));
    // The panel may be deleted before the message appears. The pointer then reads as null, which
    // counts as gone.
    QPointer<QFileDialog> target = fixture.module().targetDialog();
    QString shown;
    // Starts as true, so the last check fails if the message box never comes.
    bool panelShown = true;
    auto answer = answerNextMessageBox([&](QMessageBox* box) {
        shown = box->text();
        panelShown = target && target->isVisible();
        return box->button(QMessageBox::Ok);
    });
    // Below a file no folder can be made, so the run fails and says so.
    target->setDirectory(out.path());
    auto* name = target->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QStringLiteral("file/Export"));
    ASSERT_EQ(target->selectedFiles(), QStringList({ out.filePath("file/Export") }));
    QMetaObject::invokeMethod(target, "accept", Qt::DirectConnection);
    // The message may come after accept() has returned, so the test waits until the answer has
    // been used.
    ASSERT_TRUE(waitUntil([&] { return !answer->isActive(); }));
    EXPECT_EQ(shown, localizedText(QStringLiteral("Folder creation did fail. Aborting.")));
    EXPECT_FALSE(panelShown);
}

TEST(ExportDialog, ScreenshotOfTheOptionsDialog)
{
    ExportDialogLibrary fixture;
    // Set before opening, so the picture shows a dialog with outputs chosen.
    fixture.library.settingsLocal()->setLExportCSV(true);
    fixture.library.settingsLocal()->setLExportPDF(true);
    ASSERT_NO_FATAL_FAILURE(fixture.open());
    ASSERT_NO_FATAL_FAILURE(keepTestPicture(fixture.dialog()->grab().toImage(), QStringLiteral("export-dialog.png")));
    fixture.button("cancel")->click();
}

} // namespace
