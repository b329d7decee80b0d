/*
 * Two inspector panels, each a labelled field with a calendar popup, that edit one date of the
 * shown document. setRepresentedObject() swaps the document and follows its changes, and refresh()
 * binds the field to a getter and a store function. Edits in the field and clicks in the calendar
 * reach storeDate() or storePaymentDate(), which write the document and then save its context. A
 * clicked day keeps the document's time of day in the first panel and starts at midnight in the
 * second.
 */
#include "ui/inspector/date_editors.h"

#include "browse/detail_values.h"
#include "foundation/log.h"
#include "model/context_helpers.h"
#include "model/document_values.h"
#include "model/library_environment.h"
#include "model/schema.h"
#include "ui/inspector/panel_support.h"
#include "ui/toolkit/document_variant.h"
#include "ui/toolkit/view.h"
#include "zimkit/date.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace {

/// Binds `field` to the date `read` gives of the shown document, stored through `store`; without a
/// document the field is emptied and disabled.
void bindDateField(ZRDateTextField* field, DocumentSchema* shown, QDateTime (DocumentSchema::*read)() const,
    std::function<void(const QDateTime&)> store)
{
    field->setEnabled(shown != nullptr);
    if (!shown) {
        field->setDateAccess({}, {});
        return;
    }
    // The getter holds the bare document pointer, so the field has to be bound again whenever
    // another document is shown; setRepresentedObject() does that through refresh().
    field->setDateAccess(
        [shown, read] { return (shown->*read)(); }, std::move(store), zrValueContext(shown->context()));
}

/// A labelled date field in a panel view.
QWidget* datePanelView(const QString& title, ZRDateTextField* field, int tag, const QString& keyPath)
{
    auto* view = new ZRView;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);
    auto* label = new QLabel(title, view);
    field->setParent(view);
    field->setProperty("tag", tag);
    field->setProperty(kZRObservedKeyPathProperty, keyPath);
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field);
    return view;
}

// Does nothing for a null document or one that belongs to no context.
void save(DocumentSchema* document)
{
    if (document && document->context())
        qvSaveAndHandleError(document->context());
}

} // namespace

// MARK: date panel

ZRInfoDate::~ZRInfoDate()
{
    // Owners clear the document first.
    ZIM_ASSERT(!representedObject().isValid());
}

DocumentSchema* ZRInfoDate::document() const { return zrDocumentOf(representedObject()); }

QWidget* ZRInfoDate::loadView()
{
    m_field = new ZRDateTextField;
    m_field->setObjectName(QStringLiteral("dateField"));
    QWidget* view
        = datePanelView(QStringLiteral("Date"), m_field, kDateFieldTag, QStringLiteral("representedObject.date"));
    m_popover = new ZRDatePopover(false, view);
    m_field->setPopover(m_popover);
    // The click goes through takeCalendarDay() instead of straight to storeDate(), because the
    // calendar delivers a bare day and the time has to be added.
    connect(m_popover->datePicker(), &QCalendarWidget::clicked, this, &ZRInfoDate::takeCalendarDay);
    connect(m_popover->todayButton(), &QPushButton::clicked, m_field, &ZRDateTextField::doSetToday);
    connect(m_field, &ZRTextField::textFieldDidBecomeFirstResponder, this,
        [](ZRTextField* field) { zrPostFieldActivation(field, true); });
    connect(m_field, &ZRTextField::textFieldWillResignFirstResponder, this,
        [](ZRTextField* field) { zrPostFieldActivation(field, false); });
    refresh();
    return view;
}

void ZRInfoDate::setRepresentedObject(const QVariant& object)
{
    // The highlight token and the follow connection of the old document are given up before the
    // object changes, so its notices no longer reach a panel that shows another one. On the first
    // call m_follow is an empty connection, which disconnect() accepts.
    m_highlights = QVObserverToken();
    disconnect(m_follow);
    ZRViewController::setRepresentedObject(object);
    if (DocumentSchema* shown = document()) {
        m_highlights = zrObserveValueHighlights(this, [this](const QVariantMap& info) { handleColor(info); });
        m_follow = zrFollowDocument(this, shown, { QStringLiteral("date") }, [this] { refresh(); });
    }
    refresh();
}

void ZRInfoDate::refresh()
{
    // A document can be set before the view is loaded. Nothing is bound then, and loadView() calls
    // refresh() itself once field and popup exist.
    if (!m_field)
        return;
    DocumentSchema* shown = document();
    bindDateField(m_field, shown, &DocumentSchema::date, [this](const QDateTime& date) { storeDate(date); });
    if (!shown)
        return;
    // The calendar shows the document's day, or today for a document without one.
    const QDateTime date = shown->date();
    // Selecting a day from code does not emit clicked(), so filling the calendar never writes a
    // date back to the document.
    m_popover->datePicker()->setSelectedDate((date.isValid() ? date : dayStart(QDateTime::currentDateTime())).date());
}

void ZRInfoDate::storeDate(const QDateTime& date)
{
    DocumentSchema* shown = document();
    if (!shown)
        return;
    shown->setDate(date);
    save(shown);
}

// Stores the clicked day joined with the time the document already has. With a date of 3 March
// 14:30, a click on the 10th stores 10 March 14:30; without a valid date it stores the 10th at
// 00:00. The field is then told to show the result.
void ZRInfoDate::takeCalendarDay(const QDate& day)
{
    DocumentSchema* shown = document();
    if (!shown || !day.isValid())
        return;
    // The day changes; a time of day the document has stays.
    const QDateTime date = shown->date();
    storeDate(date.isValid() ? QDateTime(day, date.time()) : QDateTime(day, QTime(0, 0)));
    m_field->showDate();
}

void ZRInfoDate::handleColor(const QVariantMap& info) { zrApplyValueHighlight(m_field, QStringLiteral("date"), info); }

// MARK: payment panel

ZRInfoPayment::~ZRInfoPayment()
{
    // The field was given this controller as its popup delegate, so the link is cut before the
    // controller is gone. The field pointer is null if the view was never loaded or is already
    // destroyed.
    if (m_field)
        m_field->setDelegatePopover(nullptr);
    // Owners clear the document first.
    ZIM_ASSERT(!representedObject().isValid());
}

DocumentSchema* ZRInfoPayment::document() const { return zrDocumentOf(representedObject()); }

QWidget* ZRInfoPayment::loadView()
{
    m_field = new ZRInfoPaymentDateTextField;
    m_field->setObjectName(QStringLiteral("paymentDateField"));
    QWidget* view = datePanelView(
        QStringLiteral("Payment Date"), m_field, kPaymentFieldTag, QStringLiteral("representedObject.paymentDate"));
    m_popover = new ZRDatePopover(true, view);
    m_field->setDelegatePopover(this);
    // The clicked day passes through m_tempDate because doCalendarAction() takes no argument and
    // stores whatever that member holds; it has to be set first.
    connect(m_popover->datePicker(), &QCalendarWidget::clicked, this, [this](const QDate& day) {
        m_tempDate = QDateTime(day, QTime(0, 0));
        doCalendarAction();
    });
    connect(m_popover->todayButton(), &QPushButton::clicked, this, &ZRInfoPayment::doSetToday);
    connect(m_popover->documentDateButton(), &QPushButton::clicked, this, &ZRInfoPayment::doSetDate);
    refresh();
    return view;
}

void ZRInfoPayment::setRepresentedObject(const QVariant& object)
{
    disconnect(m_follow);
    ZRViewController::setRepresentedObject(object);
    if (DocumentSchema* shown = document())
        m_follow = zrFollowDocument(this, shown, { QStringLiteral("paymentDate") }, [this] { refresh(); });
    refresh();
}

void ZRInfoPayment::refresh()
{
    if (!m_field)
        return;
    bindDateField(
        m_field, document(), &DocumentSchema::paymentDate, [this](const QDateTime& date) { storePaymentDate(date); });
}

// The calendar and both popup buttons end here as well as edits in the field, so this is the one
// place where the panel writes the payment date.
void ZRInfoPayment::storePaymentDate(const QDateTime& date)
{
    DocumentSchema* shown = document();
    if (!shown)
        return;
    setQvPaymentDate(*shown, date);
    save(shown);
}

void ZRInfoPayment::openDatePopover()
{
    if (!m_popover || !m_field || !m_field->window() || !m_field->isVisible())
        return;
    // Resetting the day on each opening keeps an earlier choice from being stored by a later
    // doCalendarAction(). showPopover() skips this and leaves the day and the button state as they
    // were.
    m_tempDate = zrPaymentToday(QDateTime::currentDateTime());
    m_popover->datePicker()->setSelectedDate(m_tempDate.date());
    DocumentSchema* shown = document();
    m_popover->documentDateButton()->setEnabled(shown && shown->date().isValid());
    m_popover->showBeside(m_field);
}

void ZRInfoPayment::showPopover()
{
    ZIM_ASSERT_MAIN();
    if (m_popover && m_field)
        m_popover->showBeside(m_field);
}

void ZRInfoPayment::closeDatePopover()
{
    if (m_popover)
        m_popover->hide();
}

void ZRInfoPayment::doCalendarAction()
{
    log().info(QStringLiteral("Action"));
    if (!document())
        return;
    // The popup is hidden before the date is written, so it is no longer up while the document is
    // saved and the panel refreshes.
    closeDatePopover();
    storePaymentDate(m_tempDate);
}

void ZRInfoPayment::doSetDate()
{
    DocumentSchema* shown = document();
    if (!shown || !shown->date().isValid())
        return;
    // The document date is passed on with its time of day, whereas a day clicked in the calendar
    // is passed on as midnight.
    storePaymentDate(shown->date());
    closeDatePopover();
}

void ZRInfoPayment::doSetToday()
{
    if (!document())
        return;
    storePaymentDate(zrPaymentToday(QDateTime::currentDateTime()));
    closeDatePopover();
}
