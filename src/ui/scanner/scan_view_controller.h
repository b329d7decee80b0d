// The scanner window's content: the list of the devices SANE finds, and for the selected one the
// scanner pane (source, mode, resolution, depth, an overview scan, Scan; in file mode also the
// folder the scans are written to), the camera pane (one picture per press) or an empty pane. The
// work is the scan model's; this only shows it. GUI thread.
#pragma once

#include "import/scan_model.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

class ZimScanViewController : public QWidget {
    Q_OBJECT
public:
    explicit ZimScanViewController(bool fileMode, QWidget* parent = nullptr);

    ZimScanModel& model() { return m_model; }
    /// A scan or an overview scan of the selected scanner runs.
    bool busy() const { return m_model.busy(); }
    void cancel() { m_model.cancel(); }

    QListWidget* deviceList() const;
    /// The pane shown for the selection: "scannerView", "cameraView" or "defaultView".
    QString shownPane() const;
    void doScan();
    void doOverview();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeScannerPane();
    QWidget* makeCameraPane();
    void devicesChanged(const QList<ScannerDevice>& devices);
    void selectionChanged();
    void deviceOpened(const QString& name, const ScannerOptions& options, const QString& error);
    void busyChanged(bool busy);

    ZimScanModel m_model;
    QPointer<QListWidget> m_devices;
    QPointer<QStackedWidget> m_panes;
    QPointer<QWidget> m_scannerView;
    QPointer<QWidget> m_cameraView;
    QPointer<QWidget> m_defaultView;
    QPointer<QComboBox> m_source;
    QPointer<QComboBox> m_mode;
    QPointer<QComboBox> m_resolution;
    QPointer<QComboBox> m_depth;
    QPointer<QLineEdit> m_folder;
    QPointer<QLabel> m_overview;
    QPointer<QLabel> m_status;
    QPointer<QPushButton> m_scanButton;
    QPointer<QPushButton> m_overviewButton;
    QPointer<QPushButton> m_pictureButton;
};
