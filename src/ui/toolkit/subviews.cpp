#include "ui/toolkit/subviews.h"

#include <QList>
#include <QPointer>
#include <QWidget>

void visitSubviewsAndPerformBlock(QWidget* view, const std::function<void(QWidget*)>& block)
{
    if (!view || !block)
        return;
    // Pointers that follow deletion: the block may remove what it is shown.
    QList<QPointer<QWidget>> children;
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        children.append(child);
    for (const QPointer<QWidget>& child : children) {
        if (!child)
            continue;
        block(child);
        if (child)
            visitSubviewsAndPerformBlock(child, block);
    }
}
