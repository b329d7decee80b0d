/*
 * Builds the split view that stands in for the library's content. loadView() asks
 * makeSidebarPane() and then makeDocumentPane() for their panes; when a document pane comes back,
 * it returns a splitter of two panes, otherwise it adds a middle pane with name and count and an
 * empty inspector. Only the three-pane form has a count label, which updateCount() refreshes when
 * the library reports a change.
 */
#include "ui/window/library_placeholder.h"

#include "library/quorvel_library.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/view.h"
#include "ui/toolkit/window_frame.h"
#include "zimkit/count_text.h"

#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

// Empty until loadView() has made the label, and also in the two-pane form, which has none.
QString ZRLibraryPlaceholderViewController::countText() const { return m_count ? m_count->text() : QString(); }

QWidget* ZRLibraryPlaceholderViewController::makeSidebarPane(QWidget* parent)
{
    auto* sidebar = new ZRView(parent);
    sidebar->setObjectName(QStringLiteral("sidebarPlaceholder"));
    sidebar->setBackgroundColor(parent->palette().color(QPalette::Window).darker(104));
    return sidebar;
}

QWidget* ZRLibraryPlaceholderViewController::loadView()
{
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("libraryPlaceholder"));
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(1);

    QWidget* sidebar = makeSidebarPane(splitter);
    splitter->addWidget(sidebar);
    sidebar->setMinimumWidth(180);
    if (QWidget* documents = makeDocumentPane(splitter)) {
        splitter->addWidget(documents);
        // A stretch of 0 keeps the sidebar at its width when the window grows; the document pane
        // takes the rest.
        splitter->setStretchFactor(0, 0);
        splitter->setStretchFactor(1, 1);
        splitter->setSizes({ 220, 1020 });
        // The divider position is kept under the library's uid, so without a library it is not
        // kept.
        if (ZRQuorvelLibrary* own = library())
            zrKeepSplitterState(splitter, own->uid(), QStringLiteral("sidebar"));
        return splitter;
    }

    // A widget created with the splitter as its parent joins it by itself, in order of creation.
    // The list thus becomes pane 1 and the inspector pane 2, the indexes used below.
    auto* list = new ZRView(splitter);
    list->setObjectName(QStringLiteral("listPlaceholder"));
    list->setBackgroundColor(splitter->palette().color(QPalette::Base));
    auto* column = new QVBoxLayout(list);
    column->addStretch();
    auto* name = new QLabel(list);
    name->setObjectName(QStringLiteral("libraryName"));
    name->setAlignment(Qt::AlignHCenter);
    QFont large = name->font();
    // A 10 point font gives a 14 point name.
    large.setPointSizeF(large.pointSizeF() * 1.4);
    large.setBold(true);
    name->setFont(large);
    column->addWidget(name);
    m_count = new QLabel(list);
    m_count->setObjectName(QStringLiteral("documentCount"));
    m_count->setAlignment(Qt::AlignHCenter);
    m_count->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_count);
    column->addStretch();

    auto* inspector = new ZRView(splitter);
    inspector->setObjectName(QStringLiteral("inspectorPlaceholder"));
    inspector->setBackgroundColor(splitter->palette().color(QPalette::Window).darker(104));
    inspector->setMinimumWidth(240);

    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 0);
    splitter->setSizes({ 220, 560, 300 });

    if (ZRQuorvelLibrary* own = library()) {
        name->setText(own->displayName());
        connect(own, &ZRQuorvelLibrary::countChanged, this, &ZRLibraryPlaceholderViewController::updateCount);
    }
    updateCount();
    return splitter;
}

// Called once at the end of loadView() and then on each countChanged. A missing library counts as
// 0 and shows the same text as an empty one.
void ZRLibraryPlaceholderViewController::updateCount()
{
    if (!m_count)
        return;
    ZRQuorvelLibrary* own = library();
    const qint64 count = own ? own->count() : 0;
    m_count->setText(count == 0 ? localizedText(QStringLiteral("No documents"))
                                : lcCount(QStringLiteral("%d document"), QStringLiteral("%d documents"), count));
}
