/*
 * Lets the user pick a scanner or camera, set its options and start a preview, a scan or a
 * picture. The model runs while the widget is shown: its session reports the devices, a selection
 * opens one, and deviceOpened then fills the option boxes with what that device offers. Results
 * and errors come back as session signals and end up in the overview and status labels.
 * busyChanged is the one place that enables and disables the buttons and the device list, and it
 * is called again whenever the open device may have changed.
 */
#include "ui/scanner/scan_view_controller.h"

#include "foundation/log.h"
#include "ui/toolkit/localize.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// List items keep the device's name under this role and, under the next one, whether it is a
// camera. Devices are told apart by that name, not by the title shown.
const auto kDeviceRole = Qt::UserRole + 1;

// Fills the box and selects the wanted number or the nearest one. The unit appears in the text
// only; the item data is the bare number, which is what findData() compares and what the settings
// store.
void fillNumbers(QComboBox* box, const QList<int>& values, int chosen, const QString& unit)
{
    box->clear();
    for (int value : values)
        box->addItem(unit.isEmpty() ? QString::number(value) : QString::number(value) + QLatin1Char(' ') + unit, value);
    int index = box->findData(chosen);
    if (index < 0 && !values.isEmpty()) {
        // The nearest the device offers.
        int best = 0;
        // With 75, 150 and 600 on offer and 300 wanted, the distances are 225, 150 and 300, so 150
        // is taken. On a tie the earlier entry wins, because only a smaller distance replaces it.
        for (int i = 1; i < values.size(); ++i)
            if (std::abs(values[i] - chosen) < std::abs(values[best] - chosen))
                best = i;
        index = best;
    }
    // With no values the index is still -1, so nothing is selected and the box is disabled.
    box->setCurrentIndex(index);
    box->setEnabled(!values.isEmpty());
}

} // namespace

ZimScanViewController::ZimScanViewController(bool fileMode, QWidget* parent)
    : QWidget(parent)
    , m_model(fileMode)
{
    setObjectName(QStringLiteral("scanView"));
    auto* layout = new QHBoxLayout(this);
    m_devices = new QListWidget(this);
    m_devices->setObjectName(QStringLiteral("scannerDevices"));
    m_devices->setMinimumWidth(220);
    layout->addWidget(m_devices);

    // The stack is created before the panes, which use it as their parent.
    m_panes = new QStackedWidget(this);
    m_scannerView = makeScannerPane();
    m_cameraView = makeCameraPane();
    m_defaultView = new QLabel(localize(QStringLiteral("Choose a scanner or camera.")), m_panes);
    m_defaultView->setObjectName(QStringLiteral("defaultView"));
    static_cast<QLabel*>(m_defaultView.data())->setAlignment(Qt::AlignCenter);
    // A stacked widget shows the first page added to it, so the default pane goes in first and is
    // what the user sees until a device is selected.
    for (QWidget* pane : { m_defaultView.data(), m_scannerView.data(), m_cameraView.data() })
        m_panes->addWidget(pane);
    layout->addWidget(m_panes, 1);

    // The signals are connected after the panes are built, because the handlers use their labels,
    // boxes and buttons.
    connect(m_devices, &QListWidget::itemSelectionChanged, this, &ZimScanViewController::selectionChanged);
    connect(&m_model.session(), &ScannerSession::devicesChanged, this, &ZimScanViewController::devicesChanged);
    connect(&m_model.session(), &ScannerSession::deviceOpened, this, &ZimScanViewController::deviceOpened);
    connect(&m_model.session(), &ScannerSession::busyChanged, this, &ZimScanViewController::busyChanged);
    connect(&m_model.session(), &ScannerSession::previewReady, this, [this](const QImage& image) {
        // The preview is fitted into the label's size at the moment it arrives, keeping its
        // proportions.
        m_overview->setPixmap(QPixmap::fromImage(image.scaled(m_overview->size(), Qt::KeepAspectRatio)));
    });
    connect(&m_model.session(), &ScannerSession::scanFinished, this, [this](const QString& error) {
        // An empty error means the scan went well, and clearing the text also removes
        // "Scanning...".
        m_status->setText(
            error.isEmpty() ? QString() : localizedFormat(QStringLiteral("Scanner error: %@"), { error }));
    });
    // Sets the starting state. While no device is open, only the device list can be used.
    busyChanged(false);
}

QWidget* ZimScanViewController::makeScannerPane()
{
    auto* pane = new QWidget(m_panes);
    pane->setObjectName(QStringLiteral("scannerView"));
    auto* layout = new QVBoxLayout(pane);
    auto* form = new QFormLayout;
    m_source = new QComboBox(pane);
    m_source->setObjectName(QStringLiteral("scanSource"));
    m_mode = new QComboBox(pane);
    m_mode->setObjectName(QStringLiteral("scanMode"));
    m_resolution = new QComboBox(pane);
    m_resolution->setObjectName(QStringLiteral("scanResolution"));
    m_depth = new QComboBox(pane);
    m_depth->setObjectName(QStringLiteral("scanDepth"));
    form->addRow(localize(QStringLiteral("Source:")), m_source);
    form->addRow(localize(QStringLiteral("Mode:")), m_mode);
    form->addRow(localize(QStringLiteral("Resolution:")), m_resolution);
    form->addRow(localize(QStringLiteral("Depth:")), m_depth);
    // The folder row exists in file mode only.
    if (m_model.fileMode()) {
        auto* row = new QHBoxLayout;
        m_folder = new QLineEdit(m_model.fileFolder(), pane);
        m_folder->setObjectName(QStringLiteral("scanFolder"));
        // The path changes through the dialog only, so the field and the model's folder are
        // updated together.
        m_folder->setReadOnly(true);
        auto* choose = new QPushButton(localize(QStringLiteral("Choose...")), pane);
        connect(choose, &QPushButton::clicked, this, [this] {
            const QString folder = QFileDialog::getExistingDirectory(this, QString(), m_model.fileFolder());
            // Cancelling the dialog returns an empty path, and the old folder is kept.
            if (folder.isEmpty())
                return;
            m_model.setFileFolder(folder);
            m_folder->setText(folder);
        });
        row->addWidget(m_folder, 1);
        row->addWidget(choose);
        form->addRow(localize(QStringLiteral("Scan to:")), row);
    }
    layout->addLayout(form);
    m_overview = new QLabel(pane);
    m_overview->setObjectName(QStringLiteral("scanOverview"));
    m_overview->setMinimumSize(240, 300);
    m_overview->setAlignment(Qt::AlignCenter);
    m_overview->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_overview, 1);
    m_status = new QLabel(pane);
    m_status->setObjectName(QStringLiteral("scanStatus"));
    layout->addWidget(m_status);
    auto* buttons = new QHBoxLayout;
    m_overviewButton = new QPushButton(localize(QStringLiteral("Overview")), pane);
    m_overviewButton->setObjectName(QStringLiteral("overviewButton"));
    m_scanButton = new QPushButton(localize(QStringLiteral("Scan")), pane);
    m_scanButton->setObjectName(QStringLiteral("scanButton"));
    m_scanButton->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(m_overviewButton);
    buttons->addWidget(m_scanButton);
    layout->addLayout(buttons);
    connect(m_overviewButton, &QPushButton::clicked, this, &ZimScanViewController::doOverview);
    connect(m_scanButton, &QPushButton::clicked, this, &ZimScanViewController::doScan);
    // The chosen resolution and depth are remembered for the next scan.
    connect(m_resolution, &QComboBox::activated, this,
        [this] { QSettings().setValue(QStringLiteral("IK_ScanResolution"), m_resolution->currentData()); });
    // activated fires for a choice by the user, not when fillNumbers sets the index. A nearest
    // value picked for a device therefore does not replace the remembered one at this point.
    connect(m_depth, &QComboBox::activated, this,
        [this] { QSettings().setValue(QStringLiteral("IK_ScanBitDepth"), m_depth->currentData()); });
    return pane;
}

QWidget* ZimScanViewController::makeCameraPane()
{
    auto* pane = new QWidget(m_panes);
    pane->setObjectName(QStringLiteral("cameraView"));
    auto* layout = new QVBoxLayout(pane);
    layout->addStretch(1);
    m_pictureButton = new QPushButton(localize(QStringLiteral("Take Picture")), pane);
    m_pictureButton->setObjectName(QStringLiteral("pictureButton"));
    layout->addWidget(m_pictureButton, 0, Qt::AlignCenter);
    layout->addStretch(1);
    connect(m_pictureButton, &QPushButton::clicked, this, [this] { m_model.takePicture(); });
    return pane;
}

QListWidget* ZimScanViewController::deviceList() const { return m_devices; }

// The result is the pane's object name: "defaultView", "scannerView" or "cameraView". Renaming a
// pane changes what callers get.
QString ZimScanViewController::shownPane() const
{
    return m_panes->currentWidget() ? m_panes->currentWidget()->objectName() : QString();
}

// Pairs with hideEvent, so the model is started on showing and stopped again on hiding.
void ZimScanViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model.start();
}

void ZimScanViewController::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_model.stop();
}

void ZimScanViewController::devicesChanged(const QList<ScannerDevice>& devices)
{
    // New devices never change the selection; a removed open device is closed.
    const QString selected
        = m_devices->currentItem() ? m_devices->currentItem()->data(kDeviceRole).toString() : QString();
    // Clearing and refilling the list would otherwise emit selection changes, and selectionChanged
    // would close or reopen the device and wipe the preview on every update.
    QSignalBlocker block(m_devices);
    m_devices->clear();
    bool stillThere = false;
    for (const ScannerDevice& device : devices) {
        auto* item = new QListWidgetItem(device.title(), m_devices);
        item->setData(kDeviceRole, device.name);
        item->setData(Qt::UserRole + 2, device.isCamera());
        if (device.name == selected) {
            m_devices->setCurrentItem(item);
            stillThere = true;
        }
    }
    log().debug(QStringLiteral("#scan %1 devices listed").arg(devices.size()));
    // As the list's signals are blocked, selectionChanged does not run for a device that has gone,
    // so it is closed and its pane left here.
    if (!selected.isEmpty() && !stillThere) {
        m_model.session().openDevice(QString());
        m_panes->setCurrentWidget(m_defaultView);
    }
}

// Drops the previous device's preview and message, opens the new one and shows the pane for its
// kind. The option boxes are filled later, in deviceOpened.
void ZimScanViewController::selectionChanged()
{
    const QListWidgetItem* item = m_devices->currentItem();
    const QString name = item ? item->data(kDeviceRole).toString() : QString();
    log().info(QStringLiteral("selected device: %1").arg(name));
    m_overview->clear();
    m_status->clear();
    // An empty name, from having no current item, closes the open device.
    m_model.session().openDevice(name);
    // A name that is not empty can only come from an item, so item is not null in the camera
    // check.
    if (name.isEmpty())
        m_panes->setCurrentWidget(m_defaultView);
    else if (item->data(Qt::UserRole + 2).toBool())
        m_panes->setCurrentWidget(m_cameraView);
    else
        m_panes->setCurrentWidget(m_scannerView);
    busyChanged(m_model.busy());
}

// Runs for failures too. The boxes are then filled from whatever options came along, and an empty
// list leaves its box empty and disabled, so nothing of the previous device remains.
void ZimScanViewController::deviceOpened(const QString& name, const ScannerOptions& options, const QString& error)
{
    if (!error.isEmpty()) {
        m_status->setText(localizedFormat(QStringLiteral("Scanner error: %@"), { error }));
        log().warn(QStringLiteral("Scanner error: %1 (%2)").arg(error, name));
    }
    m_source->clear();
    m_source->addItems(options.sources);
    m_source->setEnabled(!options.sources.isEmpty());
    m_mode->clear();
    m_mode->addItems(options.modes);
    m_mode->setEnabled(!options.modes.isEmpty());
    const QSettings settings;
    // Starts from the remembered values, or from 300 dpi and a depth of 8 if nothing has been
    // saved; fillNumbers moves to the nearest value if the device lacks them.
    fillNumbers(m_resolution, options.resolutions, settings.value(QStringLiteral("IK_ScanResolution"), 300).toInt(),
        localize(QStringLiteral("dpi")));
    fillNumbers(m_depth, options.depths, settings.value(QStringLiteral("IK_ScanBitDepth"), 8).toInt(), QString());
    busyChanged(m_model.busy());
}

void ZimScanViewController::doScan()
{
    // Stores what the boxes show, including a nearest value the user never chose, so that becomes
    // the remembered one after a scan. A box without entries has index -1 and leaves its setting
    // alone.
    if (m_resolution->currentIndex() >= 0)
        QSettings().setValue(QStringLiteral("IK_ScanResolution"), m_resolution->currentData());
    if (m_depth->currentIndex() >= 0)
        QSettings().setValue(QStringLiteral("IK_ScanBitDepth"), m_depth->currentData());
    // Set before the scan starts, so that an error reported straight away is not overwritten by
    // this text.
    m_status->setText(localize(QStringLiteral("Scanning...")));
    m_model.scan(m_source->currentText(), m_mode->currentText());
}

// Unlike doScan, this leaves the remembered resolution and depth unchanged.
void ZimScanViewController::doOverview()
{
    m_status->clear();
    m_model.preview(m_source->currentText(), m_mode->currentText());
}

void ZimScanViewController::busyChanged(bool busy)
{
    const bool open = !m_model.session().openDeviceName().isEmpty();
    for (QWidget* control : { static_cast<QWidget*>(m_scanButton), static_cast<QWidget*>(m_overviewButton),
             static_cast<QWidget*>(m_pictureButton), static_cast<QWidget*>(m_devices) })
        if (control)
            control->setEnabled(control == m_devices ? !busy : open && !busy);
    // Only the progress text is removed, and an error message stays readable. The comparison
    // relies on doScan using this same phrase, so change both together.
    if (!busy && m_status->text() == localize(QStringLiteral("Scanning...")))
        m_status->clear();
}
