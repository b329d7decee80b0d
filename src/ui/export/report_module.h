// The library's report module: opens the report dialog for a set of documents over the library
// window; the dialog is made once and reused for every report of the library.
#pragma once

#include "library/library_modules.h"

#include <memory>

class ZRReportController;

class ZRReportModule : public ZRReport {
public:
    ZRReportModule();
    ~ZRReportModule() override;

    /// Opens the dialog, window-modal over `parentWindow` (a widget), with the documents' preview.
    void reportForPositions(const QList<DocumentSchema*>& documents, QObject* parentWindow) override;

    /// The dialog's controller, made on first use.
    ZRReportController* reportController();

    /// The controller follows the module's library.
    void addObservers() override;
    void removeObservers() override;

private:
    std::unique_ptr<ZRReportController> m_controller;
};
