/*
 * Shows and changes the kind of a document with a row of three icon segments under a title. A
 * click travels from the button group through segmentChosen to setSegmentValue(), which writes the
 * document, saves its context and calls showKind() to read the value back. Changes made elsewhere
 * reach showKind() through the context observer. Widths, names and icons are set apart from that
 * in viewDidLayout(), which runs once on loading and again on each resize of the panel.
 */
#include "ui/inspector/info_in_out.h"

#include "browse/inout_kind.h"
#include "model/context_helpers.h"
#include "pdfview/pdf_kind_colors.h"
#include "ui/toolkit/document_variant.h"
#include "ui/toolkit/drawing.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/record_observer.h"
#include "ui/toolkit/view.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Debit and credit have colours of their own; any other index takes the highlight colour of the
// application's palette.
QColor segmentColor(int index)
{
    switch (index) {
    case ZRInOutDebit:
        return quorvelDebitColor();
    case ZRInOutCredit:
        return quorvelCreditColor();
    default:
        return QApplication::palette().color(QPalette::Highlight);
    }
}

/// The segment's bundled icon in its kind colour; a null icon when the icon is missing.
QIcon segmentIcon(int index, const QSize& size, qreal ratio)
{
    const QString name = zrInOutSegmentInfo(index).iconName;
    const QIcon plain(QStringLiteral(":/icons/%1.svg").arg(name));
    if (plain.isNull())
        return QIcon();
    // The icon is drawn for the screen's pixel ratio: a size of 16x16 at ratio 2 asks for 32x32
    // pixels, so the tinted copy stays sharp.
    QImage image = plain.pixmap(size, ratio).toImage();
    // An icon object can be non-null and still yield no picture, for example when its file is
    // missing, so the drawn image is tested too.
    if (image.isNull())
        return QIcon();
    const QColor color = segmentColor(index);
    return QIcon(QPixmap::fromImage(imageWithColor(image, color, name)));
}

} // namespace

// MARK: segmented control

ZRInfoInOutDocSegmented::ZRInfoInOutDocSegmented(QWidget* parent)
    : QWidget(parent)
{
    // The panel's layout gives the control its width; the segments must not hold the panel wide.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group = new QButtonGroup(this);
    // Exclusive means that checking one segment unchecks the others, and a click on the checked
    // one cannot clear it.
    m_group->setExclusive(true);
    for (int i = 0; i < 3; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("segment%1").arg(i));
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIconSize(QSize(16, 16));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The loop index becomes the button's id, so the ids that checkedId() and idClicked
        // deliver are segment indexes.
        m_group->addButton(button, i);
        row->addWidget(button);
    }
    row->addStretch(1);
    // idClicked comes from clicks and not from setChecked(), so setSelectedSegment() can update
    // the display without writing to the document again.
    connect(m_group, &QButtonGroup::idClicked, this, &ZRInfoInOutDocSegmented::segmentChosen);
}

QToolButton* ZRInfoInOutDocSegmented::segment(int index) const
{
    return qobject_cast<QToolButton*>(m_group->button(index));
}

// Gives -1 while no segment is checked.
int ZRInfoInOutDocSegmented::selectedSegment() const { return m_group->checkedId(); }

// An index without a button leaves the current selection as it is.
void ZRInfoInOutDocSegmented::setSelectedSegment(int index)
{
    if (QAbstractButton* button = m_group->button(index))
        button->setChecked(true);
}

// Negative widths are raised to 0, and the control's width loses its fraction: 150.8 becomes 150.
void ZRInfoInOutDocSegmented::setWidths(double controlWidth, int segmentWidth)
{
    resize(std::max(0, int(controlWidth)), height());
    for (int i = 0; i < 3; ++i)
        segment(i)->setFixedWidth(std::max(0, segmentWidth));
}

// MARK: panel

ZRInfoInOutDoc::ZRInfoInOutDoc(ZRQuorvelLibrary* library, QObject* parent)
    : ZRViewController(library, parent)
{
}

// Calls the base version on purpose: the override here would observe again and refresh the widgets
// during destruction.
ZRInfoInOutDoc::~ZRInfoInOutDoc()
{
    disconnect(m_changes);
    ZRViewController::setRepresentedObject(QVariant());
}

QWidget* ZRInfoInOutDoc::loadView()
{
    auto* view = new ZRView;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(15, 4, 15, 6);
    layout->setSpacing(2);
    m_title = new QLabel(view);
    m_title->setObjectName(QStringLiteral("kindTitle"));
    m_segmented = new ZRInfoInOutDocSegmented(view);
    m_segmented->setObjectName(QStringLiteral("kindSegments"));
    layout->addWidget(m_title);
    layout->addWidget(m_segmented);
    connect(m_segmented, &ZRInfoInOutDocSegmented::segmentChosen, this, &ZRInfoInOutDoc::setSegmentValue);
    // The panel's view is a separate widget, so this filter is how the controller learns that its
    // width has changed.
    view->installEventFilter(this);
    showKind();
    viewDidLayout();
    return view;
}

bool ZRInfoInOutDoc::eventFilter(QObject* watched, QEvent* event)
{
    if (m_segmented && watched == m_segmented->parentWidget() && event->type() == QEvent::Resize)
        viewDidLayout();
    return ZRViewController::eventFilter(watched, event);
}

// Icons are drawn anew on each pass, so they follow the panel's current pixel ratio. Before the
// view is loaded there is nothing to lay out.
void ZRInfoInOutDoc::viewDidLayout()
{
    QWidget* panel = m_segmented ? m_segmented->parentWidget() : nullptr;
    if (!panel)
        return;
    const ZRInOutLayout widths = zrInOutLayout(panel->width());
    m_segmented->setWidths(widths.controlWidth, widths.segmentWidth);
    const qreal ratio = panel->devicePixelRatioF();
    for (int i = 0; i < 3; ++i) {
        QToolButton* button = m_segmented->segment(i);
        const QString name = localizedText(zrInOutSegmentInfo(i).titleKey);
        button->setToolTip(name);
        button->setAccessibleName(name);
        // Without the icon the segment keeps the one it has.
        if (const QIcon icon = segmentIcon(i, button->iconSize(), ratio); !icon.isNull())
            button->setIcon(icon);
    }
}

void ZRInfoInOutDoc::setRepresentedObject(const QVariant& object)
{
    // The old observer goes first because its function holds the pointer of the document it was
    // made for.
    disconnect(m_changes);
    ZRViewController::setRepresentedObject(object);
    DocumentSchema* document = zrDocumentOf(representedObject());
    // Context changes that leave this document's kind-related keys alone are ignored.
    m_changes = zrObserveContext(this, document, [this, document](const ChangeSet& changes) {
        if (zrChangesTouch(changes, document, zrInOutAffectingKeys()))
            showKind();
    });
    showKind();
}

int ZRInfoInOutDoc::segmentValue() const { return zrInOutSegmentValue(zrDocumentOf(representedObject())); }

QString ZRInfoInOutDoc::segmentTitle() const
{
    return localizedText(zrInOutSegmentTitleKey(zrDocumentOf(representedObject())));
}

void ZRInfoInOutDoc::setSegmentValue(int value)
{
    DocumentSchema* document = zrDocumentOf(representedObject());
    if (!document)
        return;
    zrSetInOutSegmentValue(document, value);
    qvSaveAndHandleError(document->context());
    showKind();
}

// Can run before the view is loaded and then does nothing. Without a document the segments are
// disabled, while selection and title still come from the helpers' answers for a null document.
void ZRInfoInOutDoc::showKind()
{
    if (!m_segmented)
        return;
    DocumentSchema* document = zrDocumentOf(representedObject());
    m_segmented->setSelectedSegment(segmentValue());
    m_segmented->setEnabled(document != nullptr);
    m_title->setText(segmentTitle());
}
