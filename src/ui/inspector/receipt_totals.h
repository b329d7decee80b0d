// The inspector panel of a receipt's amounts: the gross with its currency, the net, and for a
// foreign currency the amount in the library's default currency, whose entry sets the exchange
// rate. The gross field lights up for an amount under the pointer in the PDF; every field tells
// the detail view while it is being edited. Main thread.
#pragma once

#include "foundation/decimal.h"
#include "foundation/notification_center.h"
#include "ui/toolkit/text_field.h"
#include "ui/toolkit/view_controller.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include <optional>

class DocumentSchema;

/// The currency pop-up inside the gross field's right end: shows the code, offers the currencies.
class ZRInfoGrossCurrencyButton : public QToolButton {
    Q_OBJECT
public:
    explicit ZRInfoGrossCurrencyButton(QWidget* parent = nullptr);
};

/// The gross field: its text stays clear of the right 48 pixels, where the currency button sits.
class ZRInfoGrossTextField : public ZRTextField {
    Q_OBJECT
public:
    static constexpr int kCurrencyWidth = 48;

    explicit ZRInfoGrossTextField(QWidget* parent = nullptr);
    ZRInfoGrossCurrencyButton* currencyButton() const { return m_currency; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ZRInfoGrossCurrencyButton* m_currency = nullptr;
};

class ZRInfoGross : public ZRViewController {
    Q_OBJECT
public:
    /// Focus tags of the three fields.
    static constexpr int kGrossFieldTag = 20;
    static constexpr int kNetFieldTag = 21;
    static constexpr int kAmountFieldTag = 22;

    using ZRViewController::ZRViewController;
    ~ZRInfoGross() override;

    void setRepresentedObject(const QVariant& object) override;
    DocumentSchema* document() const;

    ZRInfoGrossTextField* grossTextField() const { return m_gross; }
    ZRTextField* netTextField() const { return m_net; }
    ZRTextField* amountTextField() const { return m_amount; }
    QLabel* grossDetailsLabel() const { return m_details; }
    /// Whether the document is in the library's default currency.
    bool defaultCurrency() const;
    /// Sizes the panel for the currency: 57 for the default one, 83 with the converted amount.
    void setDefaultCurrency();

    void handleColor(const QVariantMap& info);
    /// After the converted amount was entered: sets the exchange rate from it and saves.
    void doSetAmount();
    /// The document's currency becomes `code`; saved.
    void doSetCurrency(const QString& code);

protected:
    QWidget* loadView() override;

private:
    void refresh();
    void fillCurrencyMenu();
    void storeGross();
    void storeAmount();
    /// The amount typed into the field: none for an empty field; nothing (false) for text that is
    /// no number, which shows the stored value again.
    bool typedAmount(ZRTextField* field, std::optional<Decimal>& value) const;

    QPointer<ZRInfoGrossTextField> m_gross;
    QPointer<ZRTextField> m_net;
    QPointer<ZRTextField> m_amount;
    QPointer<QLabel> m_amountLabel;
    QPointer<QLabel> m_details;
    QVObserverToken m_highlights;
    QMetaObject::Connection m_follow;
};
