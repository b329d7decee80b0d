// The right pane for several selected documents, or for all listed ones when none is selected:
// the dashboard of their totals with its actions (print, export, report, the VAT file). The
// documents are read and the figures computed off the GUI thread, from which documents the list
// shows (its fetch, or the selection's ids), and the view is fed at most once per tick of the
// sidebar's timer and only when something changed. GUI thread.
#pragma once

#include "browse/current_documents_reader.h"
#include "browse/dashboard_render_job.h"
#include "foundation/notification_center.h"
#include "ui/dashboard/dashboard_tax.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/toolkit/spinner.h"
#include "ui/toolkit/view_controller.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPointer>

#include <vector>

class QPrinter;
class QScrollArea;
class ZRDocumentListArrayController;
class DocumentSchema;

class ZRDashboardViewController : public ZRViewController {
    Q_OBJECT
public:
    explicit ZRDashboardViewController(ZRQuorvelLibrary* library, QObject* parent = nullptr);
    ~ZRDashboardViewController() override;

    /// The list's array controller (as a QObject*), or empty.
    void setRepresentedObject(const QVariant& object) override;
    ZRDocumentListArrayController* arrayController() const;
    /// The selected documents, or every listed one when none is selected; empty without a list.
    QList<DocumentSchema*> selectedObjects() const;

    bool needsUpdate() const { return m_needsUpdate; }
    /// Starts a computation for the current documents (the view gets its result).
    void updateValuesInWebView();
    void handleNeedUpdateContent() { m_needsUpdate = true; }
    /// The timer's tick: updates when something changed.
    void handleUpdateContent();
    /// The appearance changed: the same data is sent again after 0.1 s.
    void modeChanged();

    /// The net switch (the device's `lDashboardAmountsNet`); setting it saves the library.
    bool dashboardAmountsNet() const;
    void setDashboardAmountsNet(bool net);

    ZRDashboardView* dashboardView() const { return m_view; }
    ZRDashboardRenderer* renderer() const { return m_renderer; }
    /// Reads which documents the export acts on; the spinner turns while it reads.
    ZRCurrentDocumentsReader* documentsReader() const { return m_reader; }
    ZRSpinner* busyIndicator() const { return m_busy; }
    QAbstractButton* printButton() const { return m_print; }
    QAbstractButton* exportButton() const { return m_export; }
    QAbstractButton* reportButton() const { return m_report; }
    QAbstractButton* taxButton() const { return m_tax; }
    QCheckBox* netSwitch() const { return m_net; }

    /// Shows the print dialog (window-modal); an accepted dialog prints the light dashboard.
    Q_INVOKABLE void doPrint();
    Q_INVOKABLE void doPrintDashboard() { doPrint(); }
    /// Prints the light dashboard on `printer`, scaled to one page, with the dashboard's margins
    /// and job title; afterwards the view gets its own appearance back.
    void printOn(QPrinter& printer);
    /// Sets up `printer` as printing the dashboard does (margins, job title).
    static void preparePrinter(QPrinter& printer);
    void printDidRun();
    /// Export of the current documents: their ids are read first (off the GUI thread for a whole
    /// list), then handed to the module in the list's order. The report takes their objects.
    Q_INVOKABLE void doExport();
    Q_INVOKABLE void doReport();
    Q_INVOKABLE void doTax();

    /// The file opener of the VAT hand-off (tests); empty restores the desktop's.
    void setTaxFileOpener(ZRDashboardTax::Opener opener) { m_taxOpener = std::move(opener); }
    /// Overrides whether the tax application counts as installed (tests); none asks the desktop.
    void setTaxApplicationInstalled(std::optional<bool> installed);

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewWillAppear();
    void viewDidDisappear();
    void showResult(const QString& json);
    void withCurrentDocuments(std::function<void(const ZRCurrentDocuments&)> act);
    void showReading(bool reading);
    void updateModuleButtons();
    bool taxApplicationInstalled();
    QWidget* windowForSheets() const;

    QPointer<ZRDashboardView> m_view;
    QPointer<QScrollArea> m_scroll;
    QPointer<QAbstractButton> m_print;
    QPointer<QAbstractButton> m_export;
    QPointer<QAbstractButton> m_report;
    QPointer<QAbstractButton> m_tax;
    QPointer<QCheckBox> m_net;
    ZRDashboardRenderer* m_renderer = nullptr;
    ZRCurrentDocumentsReader* m_reader = nullptr;
    QPointer<ZRSpinner> m_busy;
    QPointer<QObject> m_arrayController;
    bool m_needsUpdate = false;
    bool m_appeared = false;
    std::optional<bool> m_installed;
    ZRDashboardTax::Opener m_taxOpener;
    std::vector<QVObserverToken> m_observers;
};
