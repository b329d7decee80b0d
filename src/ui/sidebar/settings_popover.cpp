/*
 * Edits one sidebar record in a small frameless window: title, comment, archive state, deletion
 * and, for a contact, the IBAN. The window keeps the record's context and id, and record() looks
 * the object up whenever it is needed. Fields write to the record when they give up the focus and
 * once more in hideEvent(), which then saves if the record has changes. Closing therefore
 * completes an edit, whichever way it happens; after a delete, m_deleted turns that last write
 * off.
 */
#include "ui/sidebar/settings_popover.h"

#include "analysis/value_transformers.h"
#include "browse/sidebar_records.h"
#include "foundation/constants.h"
#include "foundation/notification_center.h"
#include "model/context_helpers.h"
#include "model/schema.h"
#include "ui/toolkit/text_field.h"
#include "zimkit/string.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace {

// The fixed width lines the fields up in the same column.
QLabel* rowLabel(const QString& key, QWidget* parent)
{
    auto* label = new QLabel(lc(key), parent);
    label->setFixedWidth(ZRSettingsPopover::labelWidth);
    return label;
}

} // namespace

// A null record is allowed: the fields start empty, record() returns null and the commits do
// nothing.
ZRSettingsPopover::ZRSettingsPopover(BaseSchema* record, QWidget* parent)
    // Not a Qt::Popup: a popup takes every click, the delete question's buttons included.
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_moc(record ? record->context() : nullptr)
    , m_id(record ? record->objectId() : ObjectId())
{
    setObjectName(QStringLiteral("settingsPopover"));
    // The window deletes itself when closed, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    // OK, Archive and Delete end through closeAction, so replacing it changes what they do; Escape
    // and a click elsewhere call close() directly.
    closeAction = [this] { close(); };
    // Transient: a click elsewhere in the application closes it.
    qApp->installEventFilter(this);

    auto* grid = new QGridLayout(this);
    grid->setVerticalSpacing(16);
    grid->setHorizontalSpacing(16);
    // Counts the rows in use, since the IBAN row is optional: the comment lands in row 2 for a
    // contact and in row 1 otherwise.
    int row = 0;

    m_title = new ZRTextField(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setPlaceholderText(lc(QStringLiteral("Title")));
    m_title->setText(record ? record->title() : QString());
    m_title->setFixedWidth(fieldWidth);
    connect(m_title, &ZRTextField::textFieldDidResignFirstResponder, this, &ZRSettingsPopover::commitTitle);
    grid->addWidget(rowLabel(QStringLiteral("Title"), this), row, 0, Qt::AlignVCenter);
    grid->addWidget(m_title, row++, 1);

    if (auto* contact = dynamic_cast<ContactSchema*>(record)) {
        m_iban = new ZRTextField(this);
        m_iban->setObjectName(QStringLiteral("iban"));
        m_iban->setPlaceholderText(lc(QStringLiteral("IBAN")));
        m_iban->setText(contact->iban());
        m_iban->setFixedWidth(fieldWidth);
        // Both lambdas hold the shared pointer, which keeps the transformer alive as long as the
        // field uses either of them.
        const auto transformer = std::make_shared<ZRIBANTransformer>();
        m_iban->setTransformer(ZRTextFieldTransformer {
            [transformer](const QString& text) { return transformer->reverseTransformedValue(text); },
            [transformer](const QVariant& value) { return transformer->transformedValue(value).toString(); } });
        connect(m_iban, &QLineEdit::textChanged, this, &ZRSettingsPopover::markIban);
        connect(m_iban, &ZRTextField::textFieldDidResignFirstResponder, this, &ZRSettingsPopover::commitIban);
        // The text was set before textChanged was connected, so the initial IBAN needs this call
        // to be marked.
        markIban();
        grid->addWidget(rowLabel(QStringLiteral("IBAN"), this), row, 0, Qt::AlignVCenter);
        grid->addWidget(m_iban, row++, 1);
    }

    m_comment = new ZRTextEditorField(this);
    m_comment->setObjectName(QStringLiteral("comment"));
    m_comment->setPlaceholderText(lc(QStringLiteral("Comment")));
    m_comment->setPlainText(record ? record->notes() : QString());
    m_comment->setFixedWidth(fieldWidth);
    // Long comments wrap and scroll down, never sideways.
    m_comment->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_comment->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for six lines.
    const QFontMetrics metrics(m_comment->font());
    // With a line spacing of 17 and a document margin of 4 this gives 102 + 8 + 4 = 114 pixels.
    m_comment->setFixedHeight(metrics.lineSpacing() * 6 + 2 * int(m_comment->document()->documentMargin()) + 4);
    connect(m_comment, &ZRTextEditorField::textFieldDidResignFirstResponder, this, &ZRSettingsPopover::commitComment);
    grid->addWidget(rowLabel(QStringLiteral("Comment"), this), row, 0, Qt::AlignTop);
    grid->addWidget(m_comment, row++, 1);

    auto* buttons = new QHBoxLayout;
    m_archive = new QPushButton(
        lc(record && record->qvIsArchived() ? QStringLiteral("Unarchive") : QStringLiteral("Archive")), this);
    m_archive->setObjectName(QStringLiteral("archive"));
    connect(m_archive, &QPushButton::clicked, this, &ZRSettingsPopover::doToggleArchive);
    m_delete = new QPushButton(lc(QStringLiteral("Delete")), this);
    m_delete->setObjectName(QStringLiteral("delete"));
    connect(m_delete, &QPushButton::clicked, this, &ZRSettingsPopover::doDelete);
    m_ok = new QPushButton(lc(QStringLiteral("OK")), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setDefault(true);
    // The lambda reads closeAction at the click, so a function assigned after construction is used
    // too.
    connect(m_ok, &QPushButton::clicked, this, [this] { closeAction(); });
    // Plain Return starts a new line in the comment editor; Ctrl+Return works as OK from there as
    // well.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(shortcut, &QShortcut::activated, m_ok, &QPushButton::click);
    buttons->addWidget(m_archive);
    buttons->addWidget(m_delete);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    grid->addWidget(new QLabel(this), row, 0);
    grid->addLayout(buttons, row++, 1);
    // contentWidth leaves out the grid's margins: with 9 pixels on either side the window is
    // contentWidth + 18 wide.
    setFixedWidth(contentWidth + grid->contentsMargins().left() + grid->contentsMargins().right());
}

ZRSettingsPopover::~ZRSettingsPopover() = default;

// The result can be null on any call, so callers test it each time and do not keep it across an
// event loop.
BaseSchema* ZRSettingsPopover::record() const
{
    return m_moc && !m_id.isNull() ? dynamic_cast<BaseSchema*>(m_moc->existingObject(m_id)) : nullptr;
}

// Centres the window vertically on the point, then moves it into the screen's free area. On a 1920
// x 1080 screen a 400 x 300 window asked for at (1900, 500) starts at (1900, 350) and ends at
// (1519, 350). The inner std::max keeps the upper bound from falling below the lower one, which
// std::clamp forbids; a window too large for the screen sits at its left or top edge.
void ZRSettingsPopover::showBeside(const QPoint& globalPoint)
{
    // height() is used on the next line, so the size has to be settled first.
    adjustSize();
    QPoint origin(globalPoint.x(), globalPoint.y() - height() / 2);
    if (const QScreen* screen = QGuiApplication::screenAt(globalPoint)) {
        const QRect room = screen->availableGeometry();
        origin.setX(std::clamp(origin.x(), room.left(), std::max(room.left(), room.right() - width())));
        origin.setY(std::clamp(origin.y(), room.top(), std::max(room.top(), room.bottom() - height())));
    }
    move(origin);
    show();
    activateWindow();
    m_title->setFocus(Qt::OtherFocusReason);
}

// Comparing first means that an unchanged title does not call the setter.
void ZRSettingsPopover::commitTitle()
{
    if (BaseSchema* r = record(); r && r->title() != m_title->text())
        r->setTitle(m_title->text());
}

void ZRSettingsPopover::commitComment()
{
    if (BaseSchema* r = record(); r && r->notes() != m_comment->toPlainText())
        r->setNotes(m_comment->toPlainText());
}

bool ZRSettingsPopover::isIbanMarkedInvalid() const { return m_iban && m_iban->property("invalid").toBool(); }

void ZRSettingsPopover::markIban()
{
    if (!m_iban)
        return;
    const bool invalid = !ZRIBANTransformer::isValidValue(m_iban->text());
    m_iban->setProperty("invalid", invalid);
    m_iban->setToolTip(invalid ? lc(QStringLiteral("Invalid IBAN")) : QString());
    // Starts from the parent's palette and not from the field's own, which may still hold the red
    // colours; this is how the marking goes away once the text is valid.
    QPalette palette = m_iban->parentWidget()->palette();
    if (invalid) {
        palette.setColor(QPalette::Text, QColor(0xc0, 0x1c, 0x28));
        palette.setColor(QPalette::Base, QColor(0xfd, 0xe8, 0xe8));
    }
    m_iban->setPalette(palette);
}

void ZRSettingsPopover::commitIban()
{
    auto* contact = dynamic_cast<ContactSchema*>(record());
    if (!contact || !m_iban)
        return;
    // Refreshes the mark, so that the test below judges the text as it is now.
    markIban();
    // A mistyped IBAN stays in the field for correcting; the record keeps the one it had.
    if (isIbanMarkedInvalid())
        return;
    const QString iban = ZRIBANTransformer::normalized(m_iban->text());
    if (contact->iban() != iban)
        contact->setIban(iban);
}

// Closing after the switch lets hideEvent() save the new state together with any pending text. The
// button's caption is not updated, as it is chosen once in the constructor.
void ZRSettingsPopover::doToggleArchive()
{
    if (BaseSchema* r = record())
        r->setQvIsArchived(!r->qvIsArchived());
    closeAction();
}

void ZRSettingsPopover::doDelete()
{
    BaseSchema* r = record();
    if (!r)
        return;
    // One key made of the title, as the string table holds it for a known title; else the text itself.
    const QString question = QStringLiteral("Are you sure you want to delete ") + r->title() + QStringLiteral("?");
    QMessageBox box(QMessageBox::Warning, QString(), lc(question), QMessageBox::NoButton, this);
    // While the question is open it is the active modal widget, which makes eventFilter() ignore
    // clicks, so pressing Yes or No does not close the popover.
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* yes = box.addButton(lc(QStringLiteral("Yes")), QMessageBox::YesRole);
    QPushButton* no = box.addButton(lc(QStringLiteral("No")), QMessageBox::NoRole);
    box.setEscapeButton(no);
    box.exec();
    // exec() ran an event loop in which the record may have gone, so the pointer from before is
    // not used again.
    r = record();
    if (box.clickedButton() != yes || !r)
        return;
    // The text in the fields goes with the record; nothing is to be written after the delete.
    m_deleted = true;
    zrDeleteSidebarRecord(m_moc, r);
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateTree());
    closeAction();
}

// Installed on the application, so it sees presses in other windows too. The close is queued to
// let the press finish its delivery first, and the press itself is passed on, so it still acts on
// what was clicked.
bool ZRSettingsPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && isVisible() && !QApplication::activeModalWidget()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() != this)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    return QFrame::eventFilter(watched, event);
}

// Escape does not discard anything: close() hides the window, and hideEvent() writes the fields as
// usual.
void ZRSettingsPopover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ZRSettingsPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (m_deleted)
        return;
    // A field that still has the focus writes its text here, not only through its focus loss.
    commitTitle();
    commitComment();
    commitIban();
    // One save covers the three fields and the archive state; an IBAN marked invalid has been left
    // out by commitIban().
    if (BaseSchema* r = record(); r && r->hasChanges())
        qvSaveAndHandleError(m_moc);
}
