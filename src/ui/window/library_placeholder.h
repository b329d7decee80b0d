// What the library window shows until the document list and the inspector exist: three panes in
// their places, the middle one naming the library and its document count; the left one is empty
// unless a subclass puts its sidebar there.
#pragma once

#include "ui/toolkit/view_controller.h"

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
    /// The left pane; by default an empty one.
    virtual QWidget* makeSidebarPane(QWidget* parent);
    /// The one pane right of the sidebar in place of the middle and right placeholders; none (the
    /// default) keeps those two.
    virtual QWidget* makeDocumentPane(QWidget* parent)
    {
        Q_UNUSED(parent);
        return nullptr;
    }

private:
    void updateCount();

    QPointer<QLabel> m_count;
};
