/*
 * Builds a dialog of check boxes, two combo boxes and the column table, and keeps it in step with
 * the library's local settings. beginSheet gets the window, reads the settings into the controls
 * with their signals blocked and opens it; from then on a toggled box goes through storeSwitch,
 * which saves it and decides anew whether Start is enabled. The columns travel separately, through
 * update(). Nothing is exported here: closing only emits finished with 1 or 0, and the owner acts
 * on that.
 */
#include "ui/export/export_controller.h"

#include "export/export_run.h"
#include "library/library_modules.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/settings_schema.h"
#include "ui/export/columns_config_view_controller.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/open_url.h"
#include "zimkit/defaults.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kPDFModeKey = QStringLiteral("ExportPDFMode");

/// One switch of the dialog: the per-device key it is stored in and the output it needs written.
struct Switch {
    const char* key;
    const char* title;
    std::optional<ZRExportOutput> needs; ///< hidden unless this build writes it
};

} // namespace

ZRExportController::ZRExportController(ZRQuorvelLibrary* library, ZRExport* pdfWriter, QObject* parent)
    : ZRWindowController(parent)
    , m_pdfWriter(pdfWriter)
{
    // The PDF writer is kept as a plain pointer and asked again on every canExport call, so it has
    // to outlive this controller unless it is null.
    setLibrary(library);
}

ZRExportController::~ZRExportController() = default;

ZRColumnsConfigViewController* ZRExportController::colConfigController() const { return m_columns; }

// Looked up anew on each call and null without a library, so callers test the result before they
// use it.
LocalSchema* ZRExportController::local() const
{
    ZRQuorvelLibrary* own = library();
    return own ? own->settingsLocal() : nullptr;
}

bool ZRExportController::canExport() const
{
    const LocalSchema* settings = local();
    return settings && ZRExportRun::canExport(*settings, m_pdfWriter);
}

QWidget* ZRExportController::loadWindow()
{
    auto* dialog = new ZRDialog();
    dialog->setObjectName(QStringLiteral("ZRExportController"));
    dialog->setWindowTitle(localizedText(QStringLiteral("Export")));
    auto* layout = new QVBoxLayout(dialog);

    // Each key is at once the check box's object name, the name storeSwitch writes under and the
    // flag readSettings asks for. A key that differs from the settings' own name would break both
    // loading and storing.
    const Switch switches[] = {
        { "lExportCSV", "CSV table (Quorvel.csv)", std::nullopt },
        { "lExportXLS", "Excel workbook (Quorvel.xlsx)", ZRExportOutput::XLSX },
        { "lExportJSON", "JSON file (Quorvel.json)", std::nullopt },
        { "lExportPDF", "PDF documents", std::nullopt },
        { "lExportPDFFormatted", "With frame and stamps", ZRExportOutput::FormattedPDF },
        { "lExportPDFDuplex", "Padded for two-sided printing", ZRExportOutput::JoinedPDF },
        { "lExportOriginal", "Original files", std::nullopt },
        { "lExportDATEV", "DATEV archive (DATEV.zip)", ZRExportOutput::DATEV },
        { "lExportZIP", "As one ZIP archive", std::nullopt },
        { "lExportSign", "Expenses as negative amounts", std::nullopt },
    };
    auto* outputs = new QGroupBox(localizedText(QStringLiteral("Export")), dialog);
    auto* form = new QVBoxLayout(outputs);
    for (const Switch& item : switches) {
        const QString key = QString::fromLatin1(item.key);
        auto* box = new QCheckBox(localizedText(QString::fromLatin1(item.title)), outputs);
        box->setObjectName(key);
        // A switch this build cannot write is hidden but still created, so readSettings goes on
        // loading its stored value. Whether a switch left on counts is for ZRExportRun::canExport
        // to decide.
        box->setVisible(!item.needs || ZRExportRun::writes(*item.needs, m_pdfWriter));
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) { storeSwitch(key, on); });
        m_switches.append(box);
        form->addWidget(box);
        if (key == QLatin1String("lExportXLS")) {
            m_grouping = new QComboBox(outputs);
            m_grouping->setObjectName(QStringLiteral("lExportXLSGrouped"));
            m_grouping->addItems(
                { localizedText(QStringLiteral("One sheet")), localizedText(QStringLiteral("One sheet per category")),
                    localizedText(QStringLiteral("One sheet per contact")) });
            // Asks whether the box would show inside the group. isVisible() would be false for
            // every box here, as the dialog is not on screen yet.
            m_grouping->setVisible(box->isVisibleTo(outputs));
            // The position in the list is the stored value: 0 one sheet, 1 per category, 2 per
            // contact. Reordering the entries would change what existing settings mean, and a
            // further entry also needs a wider clamp in readSettings.
            connect(m_grouping, &QComboBox::currentIndexChanged, this,
                [this](int index) { storeSwitch(QStringLiteral("lExportXLSGrouped"), qint64(index)); });
            form->addWidget(m_grouping);
        } else if (key == QLatin1String("lExportPDF")) {
            m_pdfMode = new QComboBox(outputs);
            m_pdfMode->setObjectName(kPDFModeKey);
            m_pdfMode->addItems({ localizedText(QStringLiteral("One file per document")),
                localizedText(QStringLiteral("All documents in one file")) });
            m_pdfMode->setVisible(ZRExportRun::writes(ZRExportOutput::JoinedPDF, m_pdfWriter));
            // This choice bypasses storeSwitch, as it lives in the user defaults and not in the
            // library. Any index but 1 is stored as 0.
            connect(m_pdfMode, &QComboBox::currentIndexChanged, this,
                [](int index) { QSettings().setValue(kPDFModeKey, index == 1 ? 1 : 0); });
            form->addWidget(m_pdfMode);
        }
    }
    layout->addWidget(outputs);

    m_columns = ZRViewController::create<ZRColumnsConfigViewController>(library(), this);
    layout->addWidget(new QLabel(localizedText(QStringLiteral("Columns of the tables")), dialog));
    layout->addWidget(m_columns->view(), 1);
    connect(m_columns, &ZRColumnsConfigViewController::didChangeColConfig, this, [this] { update(); });

    auto* buttons = new QDialogButtonBox(dialog);
    m_help = buttons->addButton(localizedText(QStringLiteral("Help")), QDialogButtonBox::HelpRole);
    m_help->setObjectName(QStringLiteral("help"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancel"));
    m_start = buttons->addButton(localizedText(QStringLiteral("Export")), QDialogButtonBox::AcceptRole);
    m_start->setObjectName(QStringLiteral("start"));
    m_start->setDefault(true);
    connect(m_help, &QPushButton::clicked, this, &ZRExportController::doHelp);
    connect(cancel, &QPushButton::clicked, this, &ZRExportController::doCancel);
    connect(m_start, &QPushButton::clicked, this, &ZRExportController::doStartExport);
    layout->addWidget(buttons);

    // Escape and the window's close button cancel; the columns are stored either way.
    connect(dialog, &QDialog::rejected, this, [this] {
        // Every way of cancelling ends in this handler, doCancel included, so finished(0) is
        // emitted from here alone.
        update();
        Q_EMIT finished(0);
    });
    dialog->resize(460, 640);
    return dialog;
}

void ZRExportController::windowDidLoad()
{
    // The configuration is filled from the stored list once; later exports show it as left.
    if (const LocalSchema* settings = local())
        m_columns->setColumns(settings->qvExportColumns());
    else
        m_columns->setColumns(std::nullopt);
}

void ZRExportController::beginSheet(QWidget* parent)
{
    auto* dialog = qobject_cast<QDialog*>(window());
    // Passing Qt::Dialog along keeps the dialog a window of its own; without a window flag,
    // setParent would embed it in the parent as a plain child widget. With a null parent it stays
    // where it was.
    if (parent && dialog->parentWidget() != parent)
        dialog->setParent(parent, dialog->windowFlags() | Qt::Dialog);
    dialog->setWindowModality(Qt::WindowModal);
    readSettings();
    dialog->open();
}

// Runs on every opening, so changes made elsewhere in the meantime show up. The signals are
// blocked because setting a control would otherwise store the value just read and save the library
// once per switch. Since that also silences storeSwitch, updateControls is called by hand at the
// end. Without settings every box is off and both lists show their first entry.
void ZRExportController::readSettings()
{
    const LocalSchema* settings = local();
    for (QCheckBox* box : std::as_const(m_switches)) {
        const QSignalBlocker blocker(box);
        box->setChecked(settings && settings->flagValue(box->objectName()));
    }
    {
        const QSignalBlocker blocker(m_grouping);
        // Clamped while still 64 bits wide, so a huge stored number cannot wrap in the cast to
        // int: 7 gives entry 2, -1 gives entry 0.
        m_grouping->setCurrentIndex(settings ? int(std::clamp<qint64>(settings->lExportXLSGrouped(), 0, 2)) : 0);
    }
    {
        const QSignalBlocker blocker(m_pdfMode);
        m_pdfMode->setCurrentIndex(ZRExportOptions::pdfModeDefault() == 1 ? 1 : 0);
    }
    updateControls();
}

void ZRExportController::storeSwitch(const QString& key, const QVariant& value)
{
    if (LocalSchema* settings = local()) {
        settings->setValue(key, value);
        qvSaveAndHandleError(settings->context());
    }
    // Comes after the value is stored, because canExport reads the settings and not the check
    // boxes.
    updateControls();
}

void ZRExportController::updateControls()
{
    if (m_start)
        m_start->setEnabled(canExport());
    if (m_help)
        m_help->setVisible(zrHelpPageUrl(QStringLiteral("export")).has_value());
}

void ZRExportController::update()
{
    if (LocalSchema* settings = local(); settings && m_columns) {
        settings->setQvExportColumns(QVariant(m_columns->columns()));
        qvSaveAndHandleError(settings->context());
    }
}

void ZRExportController::doStartExport()
{
    // The slot is public and can be called while the button is disabled, so the condition is
    // tested again.
    if (!canExport())
        return;
    update();
    auto* dialog = qobject_cast<QDialog*>(window());
    // Through `done` rather than `accept`, so the rejected handler does not run.
    const QSignalBlocker blocker(dialog);
    // The blocker silences the dialog only. The controller's own signal below still goes out, once
    // the dialog has closed.
    dialog->done(1);
    Q_EMIT finished(1);
}

void ZRExportController::doCancel() { qobject_cast<QDialog*>(window())->reject(); }

void ZRExportController::doHelp()
{
    if (const std::optional<QUrl> url = zrHelpPageUrl(QStringLiteral("export")))
        qvOpenUrl(*url);
}
