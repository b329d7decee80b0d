/*
 * Opens the report dialog through one controller that is built on first use and then kept. Its
 * library is set when it is built and when observers are added, and cleared when they are removed.
 */
#include "ui/export/report_module.h"

#include "library/quorvel_library.h"
#include "ui/export/report_controller.h"

#include <QDialog>
#include <QWidget>

ZRReportModule::ZRReportModule() = default;

ZRReportModule::~ZRReportModule()
{
    if (m_controller)
        m_controller->attachLibrary(nullptr);
    setLibrary(nullptr);
}

ZRReportController* ZRReportModule::reportController()
{
    if (!m_controller) {
        m_controller = std::make_unique<ZRReportController>();
        m_controller->attachLibrary(library());
    }
    return m_controller.get();
}

void ZRReportModule::addObservers()
{
    if (m_controller)
        m_controller->attachLibrary(library());
}

void ZRReportModule::removeObservers()
{
    if (m_controller)
        m_controller->attachLibrary(nullptr);
}

void ZRReportModule::reportForPositions(const QList<DocumentSchema*>& documents, QObject* parentWindow)
{
    ZRReportController* controller = reportController();
    // The parent window is handed over only while the dialog is unbuilt; the parentWindow of later
    // calls is not used.
    if (!controller->isWindowLoaded())
        controller->setParentWindow(qobject_cast<QWidget*>(parentWindow));
    auto* dialog = qobject_cast<QDialog*>(controller->window());
    controller->setDocuments(documents);
    if (dialog)
        dialog->open();
}
