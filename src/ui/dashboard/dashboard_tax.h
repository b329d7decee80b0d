// Handing the dashboard's documents to a German tax application as a VAT pre-registration file:
// whether such an application is installed (a desktop application registered for the file's MIME
// type), the disclaimer the user accepts once per run, the file itself and opening it. Main thread.
#pragma once

#include "browse/dashboard_values.h"

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

class ZRDashboardTax {
public:
    /// The MIME type of ".steuerimport" files (the XML installed with the app declares it).
    static QString mimeType();
    /// A desktop application is the default for the MIME type (`xdg-mime query default`), in
    /// `environment` (the process's own by default).
    static bool isSteuererklaerungInstalled(
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    /// The setting that holds the tax application's product page (empty: none).
    static QString productPageKey() { return QStringLiteral("SteuerAppProductPage"); }
    /// The disclaimer's text (localised).
    static QString disclaimerText();
    /// Whether the disclaimer was accepted in this run.
    static bool disclaimerAcceptedThisRun();
    /// Forgets this run's acceptance, as a new launch does.
    static void resetDisclaimerForNewRun();

    using Opener = std::function<bool(const QUrl&)>;
    /// `window` is where the questions show; `opener` hands the written file to the desktop
    /// (QDesktopServices by default).
    ZRDashboardTax(QWidget* window, Opener opener = {});

    /// The whole hand-off for these documents: the "not installed" question, else the disclaimer
    /// (once per run), then the file, written and opened; a failed write is shown and opens
    /// nothing. Answers the written file, or empty.
    QString doTax(const QList<const ZRDashboardDocument*>& documents, bool installed);

private:
    bool askDisclaimer();
    void showNotInstalled();

    QWidget* m_window;
    Opener m_opener;
};
