// The library's list of VAT rates on the settings page: one chip per rate, ascending, and an entry
// field with an add button after them, all on one flowing row. The list is the shared settings
// record's, so every machine sharing the library sees it; adding and removing only set the
// attribute, which the library's next save stores. GUI thread.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class SettingsSchema;
class ZRFlowLayout;
struct ChangeSet;

class ZRTaxRatesSettingsView : public QWidget {
    Q_OBJECT
public:
    /// Edits the rates of `settings`, the library's shared record, and follows every change of them
    /// (another machine's included) until the record's context goes.
    explicit ZRTaxRatesSettingsView(SettingsSchema* settings, QWidget* parent = nullptr);

    QLineEdit* newTaxRateField() const { return m_newTaxRate; }
    QToolButton* addButton() const { return m_add; }
    /// The texts the chips show, in order ("7 %" with a thin space).
    QStringList chipTexts() const;
    /// The line saying that the stored list cannot be read; hidden while it can.
    QLabel* undecodableNote() const { return m_undecodable; }

public Q_SLOTS:
    /// Adds the typed rate when it parses (a rate of the same key is replaced) and clears the field;
    /// otherwise nothing changes and the text stays.
    void addTaxRate();
    /// Removes the rate of `key` and writes the list back (also when it held no such rate).
    void removeTaxRate(const QString& key);
    /// Shows the record's list again.
    void showRates();

private:
    void changesArrived(const ChangeSet& changes);

    SettingsSchema* m_settings;
    QWidget* m_ratesBox = nullptr;
    ZRFlowLayout* m_ratesLayout = nullptr;
    QLineEdit* m_newTaxRate = nullptr;
    QToolButton* m_add = nullptr;
    QLabel* m_undecodable = nullptr;
    QList<QPointer<QWidget>> m_chips;
    QStringList m_chipTexts;
};
