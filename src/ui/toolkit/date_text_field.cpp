#include "ui/toolkit/date_text_field.h"

#include "analysis/value_transformers.h"
#include "foundation/log.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

ZRDatePopover::ZRDatePopover(bool withDocumentDateButton, QWidget* parent)
    // Not a popup: a popup takes the keyboard, and the arrow keys must go on stepping the field's date
    // while the calendar is open. A frameless window that is never activated leaves it with the field.
    : QFrame(parent, Qt::ToolTip | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("datePopover"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("datePicker"));
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(m_calendar);
    auto* buttons = new QHBoxLayout;
    m_today = new QPushButton(QStringLiteral("Today"), this);
    m_today->setObjectName(QStringLiteral("todayButton"));
    buttons->addWidget(m_today);
    buttons->addStretch(1);
    if (withDocumentDateButton) {
        m_documentDate = new QPushButton(QStringLiteral("Document Date"), this);
        m_documentDate->setObjectName(QStringLiteral("documentDateButton"));
        buttons->addWidget(m_documentDate);
    }
    layout->addLayout(buttons);
}

void ZRDatePopover::showBeside(QWidget* field)
{
    ZIM_ASSERT_MAIN();
    if (!field)
        return;
    adjustSize();
    QPoint origin = field->mapToGlobal(QPoint(field->width(), 0));
    if (const QScreen* screen = field->screen()) {
        const QRect room = screen->availableGeometry();
        // No room on the right: open on the left of the field instead.
        if (origin.x() + width() > room.right())
            origin.setX(field->mapToGlobal(QPoint(0, 0)).x() - width());
        origin.setY(std::clamp(origin.y(), room.top(), std::max(room.top(), room.bottom() - height())));
    }
    move(origin);
    m_field = field;
    show();
    raise();
}

void ZRDatePopover::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    qApp->installEventFilter(this);
}

void ZRDatePopover::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QFrame::hideEvent(event);
}

bool ZRDatePopover::holds(const QObject* object) const
{
    // By parents across windows too: the calendar's month menu is a window of its own.
    for (auto* widget = qobject_cast<const QWidget*>(object); widget; widget = widget->parentWidget())
        if (widget == this || widget == m_field)
            return true;
    return false;
}

bool ZRDatePopover::eventFilter(QObject* watched, QEvent* event)
{
    // Closes as a popup does, on a click elsewhere and on Escape, without taking the keyboard.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (watched->isWidgetType() && !holds(watched))
            hide();
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && watched->isWidgetType()) {
            hide();
            return true;
        }
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

ZRDateTextField::ZRDateTextField(QWidget* parent)
    : ZRTextField(parent)
{
    connect(this, &QLineEdit::editingFinished, this, &ZRDateTextField::storeTypedDate);
}

void ZRDateTextField::setDateAccess(
    std::function<QDateTime()> read, std::function<void(const QDateTime&)> write, ZRValueContext context)
{
    m_read = std::move(read);
    m_write = std::move(write);
    m_context = std::move(context);
    // No field transformer: text naming no day must keep the stored date, not clear it.
    showDate();
}

void ZRDateTextField::showDate()
{
    const QDateTime date = dateValue();
    setText(date.isValid() ? ZRShortDateTransformer(m_context).transformedValue(date).toString() : QString());
}

void ZRDateTextField::write(const QDateTime& date)
{
    if (m_write)
        m_write(date);
    showDate();
}

void ZRDateTextField::storeTypedDate()
{
    if (!m_read)
        return;
    const QString typed = text().trimmed();
    const QDateTime date = typed.isEmpty() ? QDateTime() : ZRShortDateTransformer(m_context).dateFromTypedText(typed);
    // Text that names no day keeps the stored date.
    if (!typed.isEmpty() && !date.isValid()) {
        showDate();
        return;
    }
    const QDateTime stored = dateValue();
    if (date.isValid() == stored.isValid() && (!date.isValid() || date.date() == stored.date())) {
        showDate();
        return;
    }
    write(date);
}

void ZRDateTextField::addingDays(int days, int months, int years)
{
    write(zrSteppedDate(dateValue(), { days, months, years }, QDateTime::currentDateTime()));
}

void ZRDateTextField::doCommand(ZRDateCommand command)
{
    const ZRDateStep step = zrDateStep(command);
    addingDays(step.days, step.months, step.years);
}

void ZRDateTextField::doSetToday()
{
    write(QDateTime::currentDateTime());
    if (m_popover)
        m_popover->hide();
}

void ZRDateTextField::showPopover()
{
    ZIM_ASSERT_MAIN();
    if (m_popover)
        m_popover->showBeside(this);
}

void ZRDateTextField::keyPressEvent(QKeyEvent* event)
{
    const std::optional<ZRDateCommand> command = zrDateCommandForKey(event->key(), event->modifiers());
    if (!command) {
        ZRTextField::keyPressEvent(event);
        return;
    }
    // Only the commands taken: other keys may be what the user types.
    log().debug(QStringLiteral("••• %1 = %2")
                    .arg(QStringLiteral("NSStringFromSelector(commandSelector)"), zrDateCommandName(*command)));
    doCommand(*command);
    event->accept();
}

void ZRDateTextField::focusInEvent(QFocusEvent* event)
{
    m_focusedByPress = event->reason() == Qt::MouseFocusReason;
    ZRTextField::focusInEvent(event);
}

void ZRDateTextField::mousePressEvent(QMouseEvent* event)
{
    const bool first = isFirstClick();
    endPress();
    if (first)
        showPopover();
    ZRTextField::mousePressEvent(event);
}

void ZRInfoPaymentDateTextField::mousePressEvent(QMouseEvent* event)
{
    if (isFirstClick() && delegatePopover())
        QMetaObject::invokeMethod(delegatePopover(), "openDatePopover");
    ZRDateTextField::mousePressEvent(event);
}
