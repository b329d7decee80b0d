// The document list as a table of columns (the "ViewMode" setting 1): status image, dates,
// contact, category, title, reference and the amounts, whose amount, tax and net columns are
// titled with the library's currency. It sorts by the column header clicked, and keeps no sort
// order of its own in the settings. Everything else is the list's.
#pragma once

#include "ui/list/document_list_view_controller.h"

class ZRDocumentTableViewController : public ZRDocumentListViewController {
    Q_OBJECT
public:
    using ZRDocumentListViewController::ZRDocumentListViewController;

    bool isLeftSide() const override { return false; }

    /// The columns' header texts, in order (for tests).
    QStringList columnTitles() const;

protected:
    void configureTable(ZRTableView* table) override;
};
