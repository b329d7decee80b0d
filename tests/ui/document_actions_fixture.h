// The library window over a fixture library whose modules are small real subclasses that keep what
// they were handed: the import module keeps the paths it is asked to import, the export module
// writes a joined PDF of the documents' PDFs into the library's temporary folder and keeps the
// documents it was handed, the report module keeps its documents.
#pragma once

#include "event_wait.h"
#include "import/import_fixture.h"

#include "foundation/constants.h"
#include "library/quorvel_library.h"
#include "model/document_assets.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "ui/list/document_list_actions.h"
#include "ui/list/document_list_view_controller.h"
#include "ui/sidebar/tree_controller.h"
#include "ui/sidebar/tree_destination.h"
#include "ui/window/library_window.h"
#include "ui/window/main_view_controller.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

// Takes the place of the import queue: nothing handed to it is read or analysed. `paths` runs on
// across calls, so two imports of one file each leave two entries in a single list. importModule()
// reaches this object with a cast, which holds because services() makes this type.
struct KeptImport : ZRImport {
    QStringList paths;
    QStringList stopped;
    void importFiles(const QStringList& list) override { paths += list; }
    // Does by hand what the list waits for after a stop: the busy flag is cleared on the document
    // itself, and true reports that an analysis was stopped. The uid is kept, so a test can tell
    // which documents were asked for.
    bool stopAnalyzeOperationForPosition(DocumentSchema& document) override
    {
        stopped.append(document.uid());
        document.setBusy(false);
        return true;
    }
};

// Keeps one list of uids per call, so the number of calls can be checked as well as their
// contents.
struct KeptReport : ZRReport {
    QList<QStringList> handed;
    void reportForPositions(const QList<DocumentSchema*>& documents, QObject*) override
    {
        QStringList uids;
        for (DocumentSchema* d : documents)
            uids.append(d->uid());
        // Sorted so that an expectation need not know the order in which the selection was handed
        // over.
        uids.sort();
        handed.append(uids);
    }
};

/// Joins the documents' PDF files with qpdf into a new file of the temporary folder.
struct JoiningExport : ZRExport {
    QList<QStringList> handed;
    // Paths in the order they were written. Its size also numbers the next file name, so it must
    // only grow.
    QStringList written;
    void exportForPositions(const QList<DocumentSchema*>& documents, QObject*) override
    {
        QStringList uids;
        for (DocumentSchema* d : documents)
            uids.append(d->uid());
        uids.sort();
        handed.append(uids);
    }
    bool canExportPDF() const override { return true; }
    // Appends the pages of each document in the order handed in and returns the path written, or
    // an empty string when there is no temporary folder. Both flags are ignored. qpdf reports a
    // broken input or a failed write by throwing, and the path is then not recorded.
    QString exportPDFForPositions(const QList<DocumentSchema*>& documents, const QString& target, bool, bool) override
    {
        // Asked for even when `target` is given, so without a library an explicit target yields an
        // empty string too.
        const std::optional<QString> folder = library() ? library()->assetStore().getTmpFolder() : std::nullopt;
        if (!folder)
            return {};
        // The first export without a target becomes joined-0.pdf. Exports with a target count as
        // well: after one of those the next is joined-1.pdf, so no name comes up twice in one
        // module.
        const QString path = target.isEmpty() ? *folder + QStringLiteral("/joined-%1.pdf").arg(written.size()) : target;
        QPDF out;
        out.emptyPDF();
        QPDFPageDocumentHelper pages(out);
        // Holds every source open until the writer is done, because pages added from another QPDF
        // may still draw their streams from it while the output is written.
        std::vector<std::unique_ptr<QPDF>> inputs;
        for (DocumentSchema* d : documents) {
            // A document without a file is left out of the joined PDF but stays in the export; its
            // neighbours' pages simply follow each other.
            const std::optional<QString> file = qvAssetFileUrl(*d);
            if (!file)
                continue;
            inputs.push_back(std::make_unique<QPDF>());
            inputs.back()->processFile(file->toLocal8Bit().constData());
            // The false puts the page at the end, which keeps both the page order within a
            // document and the order of the documents.
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*inputs.back()).getAllPages())
                pages.addPage(page, false);
        }
        QPDFWriter writer(out, path.toLocal8Bit().constData());
        writer.write();
        written.append(path);
        return path;
    }
};

/// A PDF of one page per size (in millimetres), each with the word "Page" and its number.
inline QByteArray testPdf(const QList<QPageSize>& sizes)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one unit is one point, so the text at (40, 80) starts 40 points from the
    // left and 80 below the top on every page size.
    writer.setResolution(72);
    // Needs at least one size. It is set before the painter begins, because beginning opens the
    // first page with the size then in force.
    writer.setPageSize(sizes.first());
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        // The first page already exists, so two sizes need one newPage(). The size has to be set
        // before that call, since it applies to the page opened next.
        if (i > 0) {
            writer.setPageSize(sizes.at(i));
            writer.newPage();
        }
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
        painter.drawText(QPointF(40, 80), QStringLiteral("Page%1").arg(i + 1));
    }
    // Ending the painter completes the PDF; bytes taken before this would lack its closing part.
    painter.end();
    return bytes;
}

// Documents are made with document() and attachPdf(), written with save(), and then shown by
// openWindow(). The helpers that go through list(), such as target(), rows() and select(), need
// the window to be open.
class DocumentActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QSettings outlives a test, so a selection or view mode left by an earlier one would
        // decide what this window opens with.
        QSettings().remove(ZRTreeController::selectionKey());
        QSettings().remove(ZRTreeDestination::viewModeKey());
        ASSERT_TRUE(moc());
        shared()->setSShowContact(true);
        shared()->setSShowCategory(true);
        shared()->setSShowTag(true);
    }
    void TearDown() override
    {
        // A test that opened no window has nothing to close. The window goes here, before the
        // fixture's members are destroyed, so the library it uses is still alive.
        if (windowController)
            windowController->detachAndClose();
        delete windowController;
    }

    // Runs while `open` is being constructed, so it must not touch other members of the fixture.
    // The factories hand over ownership, and the accessors below only borrow the modules.
    LibraryServices services()
    {
        LibraryServices made;
        made.makeImport = [] { return std::make_unique<KeptImport>(); };
        made.makeExport = [] { return std::make_unique<JoiningExport>(); };
        made.makeReport = [] { return std::make_unique<KeptReport>(); };
        return made;
    }
    ZRQuorvelLibrary& lib() { return open.library; }
    ObjectContext* moc() { return open.library.moc(); }
    SettingsSchema* shared() { return open.library.settingsShare(); }
    // The cast is dereferenced unchecked: a test that puts another module into the library must
    // not use this accessor.
    KeptImport& importModule() { return *dynamic_cast<KeptImport*>(lib().importModule()); }
    JoiningExport& exportModule() { return *dynamic_cast<JoiningExport*>(lib().exporter()); }
    KeptReport& reportModule() { return *dynamic_cast<KeptReport*>(lib().report()); }

    // The title equals the uid, so a row can be recognised by either. An invalid `day` gives a
    // document without a date. Nothing is written until save().
    DocumentSchema* document(const QString& uid, const QDate& day = QDate(2024, 1, 1))
    {
        auto* d = DocumentSchema::qvCreateRecordWithMoc(moc(), uid);
        d->setDate(day.isValid() ? QDateTime(day, QTime(9, 0)) : QDateTime());
        d->setTitle(uid);
        return d;
    }
    /// Gives the document a PDF asset made of pages of these sizes.
    void attachPdf(DocumentSchema* d, const QList<QPageSize>& sizes)
    {
        std::optional<QString> url;
        bool done = false;
        // The store answers through a callback that writes into the locals above, which is why the
        // method waits for it instead of returning.
        lib().assetStore().assetStoreLocallyAsync(testPdf(sizes), QStringLiteral("scan.pdf"),
            QStringLiteral("application/pdf"), [&](std::optional<QString> stored) {
                url = stored;
                done = true;
            });
        // `done` is kept apart from `url` because a failed store also calls back, with no url.
        // This tells a store that never answered from one that failed.
        ASSERT_TRUE(waitUntil([&] { return done; }));
        ASSERT_TRUE(url);
        setQvAsset(*d, url);
    }
    void save()
    {
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
        lib().handleDocumentsCount();
    }
    // Builds the window step by step and returns once a list is there. The main view controller is
    // fetched only after window() and finishLoading() have run.
    void openWindow()
    {
        windowController = new ZRQuorvelWindowController(&lib());
        ZRLibraryWindow* window = windowController->libraryWindow();
        windowController->window();
        windowController->finishLoading();
        main = dynamic_cast<ZRMainViewController*>(windowController->mainViewController());
        ASSERT_TRUE(main);
        window->resize(1000, 640);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // The sidebar's destination appears from the event loop, not during loading, hence the
        // wait of up to 30 seconds.
        ASSERT_TRUE(waitUntil([&] { return main->treeDestination()->destinationViewController(); }, 30000));
        ASSERT_TRUE(list());
    }
    /// Shows the sidebar node and waits until the list shows it.
    void show(const QString& nodeUid)
    {
        // Goes by the notification instead of a click. The list follows later and may have no tree
        // object in between, so each step of the chain is tested before the uids are compared.
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectTreeNode(), nodeUid);
        ASSERT_TRUE(waitUntil([&] {
            return list() && list()->listController()->treeObject()
                && list()->listController()->treeObject()->uid() == nodeUid;
        })) << nodeUid.toStdString();
    }
    // Null before openWindow() and whenever the destination shows no list. The accessors below
    // dereference it without a test.
    ZRDocumentListViewController* list() const
    {
        return main && main->treeDestination() ? main->treeDestination()->listViewController() : nullptr;
    }
    ZRDocumentListActionTarget* target() const { return list()->actionTarget(); }
    ZRDocumentListController* controller() const { return list()->listController(); }
    ZRDocumentListArrayController* rows() const { return controller()->arrayController(); }
    // Counts in the list's present order, so a row number is stale after sorting or after showing
    // another node.
    int rowOf(const QString& uid) const
    {
        for (int row = 0; row < rows()->model()->rowCount(); ++row)
            if (rows()->model()->documentAt(row)->uid() == uid)
                return row;
        return -1;
    }
    void select(const QStringList& uids)
    {
        QList<int> chosen;
        for (const QString& uid : uids)
            chosen.append(rowOf(uid));
        rows()->setSelectionIndexes(chosen);
    }
    QStringList selected() const
    {
        QStringList uids;
        for (DocumentSchema* d : rows()->selectedObjects())
            uids.append(d->uid());
        return uids;
    }
    // Returns null both when the fetch fails and when no record has the uid.
    DocumentSchema* get(const QString& uid)
    {
        // Deleted ones too.
        const auto found
            = qvFetch(moc(), DocumentSchema::schemaEntityName(), Predicate::equal(QStringLiteral("uid"), uid));
        return found && !found->isEmpty() ? dynamic_cast<DocumentSchema*>(found->first()) : nullptr;
    }
    /// The context menu opened on the row of `uid` (-1: below the rows), with its items validated.
    QMenu* contextMenuAt(const QString& uid)
    {
        controller()->openContextMenuAtRow(uid.isEmpty() ? -1 : rowOf(uid));
        return target()->contextMenu();
    }
    // Matches the object name, not the label, so translation does not matter. Entries inside
    // submenus are not searched.
    static QAction* item(QMenu* menu, const QString& action)
    {
        for (QAction* a : menu->actions())
            if (a->objectName() == action)
                return a;
        return nullptr;
    }

    // Declared first, so it is constructed before the pointers below and destroyed after them.
    OpenLibrary open { services() };
    ZRQuorvelWindowController* windowController = nullptr;
    ZRMainViewController* main = nullptr;
};
