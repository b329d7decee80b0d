/*
 * Hands dashboard documents over as a VAT file to the desktop application registered for its MIME
 * type. doTax drives the sequence: it ends early when no application is installed or the
 * disclaimer is declined, and otherwise writes the file, reports documents that were left out and
 * opens the result. Acceptance is kept twice, as a process-wide flag that decides whether to ask
 * again and as a QSettings record of what was accepted and when. The dialogs are modal, so doTax
 * returns only after they have been answered.
 */
#include "ui/dashboard/dashboard_tax.h"

#include "browse/dashboard_tax_file.h"
#include "foundation/log.h"
#include "ui/toolkit/alert.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/open_url.h"
#include "zimkit/count_text.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QGridLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>

#include <atomic>

namespace {

// Shared by every ZRDashboardTax object, so one acceptance covers all windows until the process
// ends or the flag is reset.
std::atomic_bool& acceptedThisRun()
{
    static std::atomic_bool accepted { false };
    return accepted;
}

} // namespace

QString ZRDashboardTax::mimeType() { return QStringLiteral("application/x-steuerimport"); }

// Blocks the caller for up to ten seconds, plus one more after a kill. A missing xdg-mime takes
// the same path as a timeout, because waitForFinished also returns false when the process never
// started.
bool ZRDashboardTax::isSteuererklaerungInstalled(const QProcessEnvironment& environment)
{
    QProcess query;
    query.setProcessEnvironment(environment);
    query.start(QStringLiteral("xdg-mime"), { QStringLiteral("query"), QStringLiteral("default"), mimeType() });
    if (!query.waitForFinished(10000)) {
        query.kill();
        // Waits for the killed process to end, since QProcess complains when it is destroyed while
        // its process is still running.
        query.waitForFinished(1000);
        log().warn(QStringLiteral("xdg-mime did not answer whether a tax application is installed"));
        return false;
    }
    // The exit code alone does not prove that a default exists, so the answer must also name a
    // desktop entry. Trimming comes first because the trailing newline of "name.desktop\n" would
    // defeat the suffix test.
    const QString answer = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
        && answer.endsWith(QLatin1String(".desktop"));
}

QString ZRDashboardTax::disclaimerText()
{
    return localizedText(QStringLiteral("l.taxDisclaimer"),
        QStringLiteral("Quorvel is trying its best to create reasonable values for the tax report. But it cannot be "
                       "made responsible for the correctness and completeness of data! In any case you have to verify "
                       "and complete the data personally again. For open questions please contact your accountant."));
}

bool ZRDashboardTax::disclaimerAcceptedThisRun() { return acceptedThisRun().load(); }

void ZRDashboardTax::resetDisclaimerForNewRun() { acceptedThisRun().store(false); }

// An empty opener is replaced here, so doTax can call m_opener without checking it.
ZRDashboardTax::ZRDashboardTax(QWidget* window, Opener opener)
    : m_window(window)
    , m_opener(opener ? std::move(opener) : Opener([](const QUrl& url) { return QDesktopServices::openUrl(url); }))
{
}

void ZRDashboardTax::showNotInstalled()
{
    // A value of nothing but blanks counts as no product page.
    const QString page = QSettings().value(productPageKey()).toString().trimmed();
    const QString title = localizedText(QStringLiteral("VAT-Tax"));
    if (page.isEmpty()) {
        // No product page configured: the question could lead nowhere, so only the fact is shown.
        ZRAlert::alertWithTitle(title,
            localizedText(QStringLiteral("l.taxAppNotInstalled"),
                QStringLiteral("Quorvel supports German VAT registration through the third party app "
                               "Steuerklärung.app, which is not installed.")),
            false)
            ->runModalSheetForWindow(m_window);
        return;
    }
    const auto alert = ZRAlert::alertWithTitle(title,
        localizedText(QStringLiteral("l.taxAppOpenHomepage"),
            QStringLiteral("Quorvel supports German VAT registration through the third party app "
                           "Steuerklärung.app.\n\nOpen product homepage?")),
        true);
    if (alert->runModalSheetForWindow(m_window) == ZRAlert::firstButtonReturn)
        qvOpenUrl(QUrl(page));
}

bool ZRDashboardTax::askDisclaimer()
{
    // Fetched once, so the text shown, logged and stored is the same.
    const QString term = disclaimerText();
    QMessageBox box(m_window);
    box.setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    box.setIcon(QMessageBox::Warning);
    box.setText(localizedText(QStringLiteral("Disclaimer of Liability")));
    // The box is the parent and deletes the text field with itself.
    auto* accessory = new QPlainTextEdit(term, &box);
    accessory->setObjectName(QStringLiteral("disclaimerText"));
    accessory->setReadOnly(true);
    accessory->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    accessory->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    accessory->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    accessory->setMinimumSize(400, 140);
    accessory->document()->setDocumentMargin(5);
    // QMessageBox lays itself out in a grid; rowCount() is the first free row, so the text goes
    // below the existing content and spans all columns.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    QPushButton* accept = box.addButton(localizedText(QStringLiteral("Accept")), QMessageBox::AcceptRole);
    QPushButton* decline = box.addButton(localizedText(QStringLiteral("Decline")), QMessageBox::RejectRole);
    box.setDefaultButton(accept);
    // Escape and closing the box thus count as declining.
    box.setEscapeButton(decline);
    box.exec();
    QSettings settings;
    if (box.clickedButton() != accept) {
        // Clearing the stored flag makes the next acceptance record a fresh date and term. The run
        // flag is not set, so the next doTax asks again.
        settings.setValue(QStringLiteral("SteuerAppDisclaimerAccepted"), false);
        log().info(QStringLiteral("User declined the following term: %1").arg(term));
        return false;
    }
    log().info(QStringLiteral("User accepted the following term: %1").arg(term));
    acceptedThisRun().store(true);
    // Date and term are written only when the stored flag goes from false to true. Accepting again
    // in a later run therefore keeps the first date and term, until a decline resets the flag.
    if (!settings.value(QStringLiteral("SteuerAppDisclaimerAccepted")).toBool()) {
        settings.setValue(QStringLiteral("SteuerAppDisclaimerAccepted"), true);
        settings.setValue(QStringLiteral("SteuerAppDisclaimerAcceptedDate"), QDateTime::currentDateTime());
        settings.setValue(QStringLiteral("SteuerAppDisclaimerAcceptedTerm"), term);
        settings.sync();
    }
    return true;
}

// Each early return gives an empty string, and nothing is written before the disclaimer is
// accepted.
QString ZRDashboardTax::doTax(const QList<const ZRDashboardDocument*>& documents, bool installed)
{
    if (!installed) {
        showNotInstalled();
        return QString();
    }
    if (!disclaimerAcceptedThisRun() && !askDisclaimer())
        return QString();
    const ZRVATReturn vatReturn = zrVATReturn(documents);
    QString error;
    const QString path = zrWriteVATFile(vatReturn, &error);
    if (path.isEmpty()) {
        ZRAlert::alertWithTitle(localizedText(QStringLiteral("VAT-Tax")),
            localizedFormat(QStringLiteral("The VAT file could not be written: %@"), { error }), false)
            ->runModalSheetForWindow(m_window);
        return QString();
    }
    // Shown once the file exists and before it is opened, so the user knows of the gap before the
    // other application appears.
    if (vatReturn.leftOut > 0)
        ZRAlert::alertWithTitle(localizedText(QStringLiteral("VAT-Tax")),
            lcCount(QStringLiteral("%d document in another currency than EUR is not part of the VAT file."),
                QStringLiteral("%d documents in other currencies than EUR are not part of the VAT file."),
                vatReturn.leftOut),
            false)
            ->runModalSheetForWindow(m_window);
    // A failed opening is only logged; the path is still returned because the file has been
    // written.
    if (!m_opener(QUrl::fromLocalFile(path)))
        log().warn(QStringLiteral("The desktop did not open the VAT file"));
    return path;
}
