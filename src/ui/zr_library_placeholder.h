// What the library window shows until the sidebar, the document list and the inspector exist:
// three empty panes in their places, the middle one naming the library and its document count.
#pragma once

#include "ui/zr_view_controller.h"

#include <QPointer>

class QLabel;

class ZRLibraryPlaceholderViewController : public ZRViewController {
    Q_OBJECT
public:
    using ZRViewController::ZRViewController;

    /// The "%d documents" line (for tests).
    QString countText() const;

protected:
    QWidget* loadView() override;

private:
    void updateCount();

    QPointer<QLabel> m_count;
};
