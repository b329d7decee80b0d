// The inspector panel of a receipt's tax: one row per VAT rate of the library, each a rate button
// that fills the tax from the gross at that rate and a field with the document's tax of that rate,
// then the tax total, which lights up for an amount under the pointer in tax mode. The rows show
// the document's lines whenever its total changes; a row written by the user becomes its line.
// Main thread.
#pragma once

#include "browse/info_panel_values.h"
#include "foundation/notification_center.h"
#include "ui/toolkit/text_field.h"
#include "ui/toolkit/view_controller.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>

#include <optional>

class DocumentSchema;

/// The rate button of a row: the arrow cursor over it.
class ZRTaxButton : public QPushButton {
    Q_OBJECT
public:
    explicit ZRTaxButton(QWidget* parent = nullptr);
};

class ZRInfoTaxValues : public ZRViewController {
    Q_OBJECT
public:
    /// Focus tag of the total field; the row fields follow from kRowFieldTag on.
    static constexpr int kTotalFieldTag = 30;
    static constexpr int kRowFieldTag = 300;
    static constexpr int kRowHeight = 26;

    using ZRViewController::ZRViewController;
    ~ZRInfoTaxValues() override;

    /// Builds one row per library rate (the first 100) for the document; none removes them.
    void setRepresentedObject(const QVariant& object) override;
    DocumentSchema* document() const;

    /// One row as built.
    struct Row {
        double rate = 0;
        QString key; ///< the rate's key-path-safe key into localTaxValues
        QPointer<ZRTaxButton> button;
        QPointer<ZRTextField> field;
        QPointer<QLabel> currency;
    };
    const QList<Row>& rows() const { return m_rows; }
    ZRTextField* textField() const { return m_total; }
    QLabel* sumLabel() const { return m_sumLabel; }
    /// Rate key → the tax the row shows.
    const ZRLocalTaxValues& localTaxValues() const { return m_local; }

    /// Fills the rows from the document's lines. With an object id, only when it is the shown
    /// document's; nothing before the rows exist.
    void handleUpdateTaxes(const QVariant& objectId = QVariant());
    /// Stores a row value (none removes it) without writing the document.
    void setLocalTax(const std::optional<Decimal>& amount, double rate);
    /// Writes every row into the document's lines, sums them into the total and saves.
    void doRefreshTaxes();
    /// A rate button: the gross's tax at its rate (the button's tag, from 1) becomes the only line.
    void doQuickSet(QObject* sender);
    void handleColor(const QVariantMap& info);

protected:
    QWidget* loadView() override;

private:
    void tearDown();
    void build();
    void showValues();
    void storeRow(const Row& row);
    void storeTotal();
    QList<double> rates() const;

    QPointer<QWidget> m_valueContainer;
    QPointer<ZRLabel> m_sumLabel;
    QPointer<ZRTextField> m_total;
    QList<Row> m_rows;
    QList<double> m_rates;
    ZRLocalTaxValues m_local;
    bool m_hasLocal = false;
    QVObserverToken m_highlights;
    QMetaObject::Connection m_follow;
};
