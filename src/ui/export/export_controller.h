// The export's options dialog: what to write (CSV, JSON, PDFs with their layout, original files,
// ZIP, and the workbook and DATEV archive where this build writes them), signed amounts, and the
// columns of the tables. Every switch is stored in the library's per-device settings as it is
// flipped, the PDF layout in the user default "ExportPDFMode", and the columns on every change and
// when the dialog closes. Window-modal over the library window; main thread.
#pragma once

#include "ui/export/columns_config_view_controller.h"
#include "ui/toolkit/window.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QPushButton;
class LocalSchema;
class ZRExport;

class ZRExportController : public ZRWindowController {
    Q_OBJECT
public:
    /// `pdfWriter` (may be null) decides whether the joined and formatted PDF choices are offered.
    explicit ZRExportController(ZRQuorvelLibrary* library, ZRExport* pdfWriter, QObject* parent = nullptr);
    ~ZRExportController() override;

    /// Shows the dialog over `parent` (window-modal); `finished` tells how it closed.
    void beginSheet(QWidget* parent);

    ZRColumnsConfigViewController* colConfigController() const;
    LocalSchema* local() const;
    /// At least one output that this build writes is switched on.
    bool canExport() const;

    /// Stores the column configuration's list in the per-device settings.
    void update();

public Q_SLOTS:
    /// Start: stores the columns and closes with 1.
    void doStartExport();
    /// Cancel: stores the columns and closes with 0.
    void doCancel();
    /// Opens the export topic of the help site (none while no help site is set).
    void doHelp();

Q_SIGNALS:
    /// The dialog closed: 1 start, 0 cancel.
    void finished(int returnCode);

protected:
    QWidget* loadWindow() override;
    void windowDidLoad() override;

private:
    void readSettings();
    void storeSwitch(const QString& key, const QVariant& value);
    void updateControls();

    ZRExport* m_pdfWriter;
    QPointer<ZRColumnsConfigViewController> m_columns;
    QList<QCheckBox*> m_switches;
    QComboBox* m_pdfMode = nullptr;
    QComboBox* m_grouping = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_help = nullptr;
};
