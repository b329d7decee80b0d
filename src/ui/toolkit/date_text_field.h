// The inspector's date fields: a text field for a date that the arrow keys step by days, months
// and years and that opens a calendar popup on the first click, and the popup itself.
// Main thread.
#pragma once

#include "analysis/value_context.h"
#include "browse/info_panel_values.h"
#include "ui/toolkit/text_field.h"

#include <QDateTime>
#include <QFrame>
#include <QPointer>

#include <functional>

class QCalendarWidget;
class QPushButton;

/// A calendar with a "Today" and an optional "Document Date" button in a frame that opens at a
/// field's right edge and closes on a click elsewhere or on Escape. It never takes the keyboard
/// focus, so the field keeps it (and its arrow keys) while the calendar is open.
class ZRDatePopover : public QFrame {
    Q_OBJECT
public:
    explicit ZRDatePopover(bool withDocumentDateButton, QWidget* parent = nullptr);

    QCalendarWidget* datePicker() const { return m_calendar; }
    QPushButton* todayButton() const { return m_today; }
    /// None for a popup without it.
    QPushButton* documentDateButton() const { return m_documentDate; }

    /// Opens at the right edge of `field`'s bounds, top aligned, kept on the field's screen.
    void showBeside(QWidget* field);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Whether the object is (inside) the popup or the field it opened for.
    bool holds(const QObject* object) const;

    QPointer<QWidget> m_field;
    QCalendarWidget* m_calendar = nullptr;
    QPushButton* m_today = nullptr;
    QPushButton* m_documentDate = nullptr;
};

class ZRDateTextField : public ZRTextField {
    Q_OBJECT
public:
    explicit ZRDateTextField(QWidget* parent = nullptr);

    /// Where the field's date lives: `read` gives it (invalid for none), `write` stores a new one
    /// (invalid clears it). Dates are shown and read in `context`'s form.
    void setDateAccess(std::function<QDateTime()> read, std::function<void(const QDateTime&)> write,
        ZRValueContext context = ZRValueContext::withoutLibrary());
    QDateTime dateValue() const { return m_read ? m_read() : QDateTime(); }
    /// Shows the stored date again.
    void showDate();

    void setPopover(ZRDatePopover* popover) { m_popover = popover; }
    ZRDatePopover* popover() const { return m_popover; }

    /// Moves the stored date by the step; an empty field gets the current moment.
    void addingDays(int days, int months, int years);
    /// Runs a stepping command; always handled.
    void doCommand(ZRDateCommand command);
    /// Stores the current moment (not the start of the day) and closes the popup.
    void doSetToday();
    /// Opens the field's popup beside it, when it has one.
    void showPopover();
    /// Whether the press being handled is the click that focused the field (or one on a field
    /// without the focus): the first click, which opens the popup.
    bool isFirstClick() const { return !hasFocus() || m_focusedByPress; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

    /// Ends the press handling begun by the first click.
    void endPress() { m_focusedByPress = false; }

private:
    void storeTypedDate();
    void write(const QDateTime& date);

    std::function<QDateTime()> m_read;
    std::function<void(const QDateTime&)> m_write;
    ZRValueContext m_context = ZRValueContext::withoutLibrary();
    QPointer<ZRDatePopover> m_popover;
    // A click gives the focus before the press reaches the field.
    bool m_focusedByPress = false;
};

/// The payment-date field: its first click asks its delegate to open the payment popup.
class ZRInfoPaymentDateTextField : public ZRDateTextField {
    Q_OBJECT
public:
    using ZRDateTextField::ZRDateTextField;

    /// Held weakly; asked through its invokable `openDatePopover()`.
    void setDelegatePopover(QObject* delegate) { m_delegate = delegate; }
    QObject* delegatePopover() const { return m_delegate; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<QObject> m_delegate;
};
