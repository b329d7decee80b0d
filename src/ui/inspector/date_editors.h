// The inspector panels of the document date and of the payment date. Both fields step their date
// with the arrow keys and open a calendar on the first click; the date field lights up for a date
// under the pointer in the PDF and tells the detail view while it is being edited. Main thread.
#pragma once

#include "foundation/notification_center.h"
#include "ui/toolkit/date_text_field.h"
#include "ui/toolkit/view_controller.h"

#include <QDateTime>
#include <QPointer>

class DocumentSchema;

class ZRInfoDate : public ZRViewController {
    Q_OBJECT
public:
    /// Focus tag of the date field, so that it keeps the focus across documents.
    static constexpr int kDateFieldTag = 10;

    using ZRViewController::ZRViewController;
    ~ZRInfoDate() override;

    /// Shows the document's date and follows its changes; none leaves an empty, disabled field.
    void setRepresentedObject(const QVariant& object) override;
    DocumentSchema* document() const;

    ZRDateTextField* dateTextField() const { return m_field; }
    ZRDatePopover* popover() const { return m_popover; }

    /// A highlight notice: the field shows its "color" while "name" is "date".
    void handleColor(const QVariantMap& info);

protected:
    QWidget* loadView() override;

private:
    void refresh();
    void storeDate(const QDateTime& date);
    void takeCalendarDay(const QDate& day);

    QPointer<ZRDateTextField> m_field;
    QPointer<ZRDatePopover> m_popover;
    QVObserverToken m_highlights;
    QMetaObject::Connection m_follow;
};

class ZRInfoPayment : public ZRViewController {
    Q_OBJECT
public:
    /// Focus tag of the payment-date field.
    static constexpr int kPaymentFieldTag = 11;

    using ZRViewController::ZRViewController;
    ~ZRInfoPayment() override;

    void setRepresentedObject(const QVariant& object) override;
    DocumentSchema* document() const;

    ZRInfoPaymentDateTextField* textField() const { return m_field; }
    ZRDatePopover* popover() const { return m_popover; }
    /// The day the popup's calendar shows; the start of today each time the popup opens.
    QDateTime tempDateValue() const { return m_tempDate; }

    /// Opens the popup beside the field on today, the document-date button enabled only when the
    /// document has a date. Nothing while the field is in no window.
    Q_INVOKABLE void openDatePopover();
    void closeDatePopover();
    /// Opens the popup as it is.
    void showPopover();

public Q_SLOTS:
    /// The calendar's choice: the payment date becomes the chosen day and the popup closes.
    void doCalendarAction();
    /// The payment date becomes the document date and the popup closes; without a document date
    /// nothing happens.
    void doSetDate();
    /// The payment date becomes the start of today and the popup closes.
    void doSetToday();

protected:
    QWidget* loadView() override;

private:
    void refresh();
    void storePaymentDate(const QDateTime& date);

    QPointer<ZRInfoPaymentDateTextField> m_field;
    QPointer<ZRDatePopover> m_popover;
    QDateTime m_tempDate;
    QMetaObject::Connection m_follow;
};
