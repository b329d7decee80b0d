// The sections of the library settings page that edit the shared settings record with plain form
// rows: general (currency, tax rates, periods), analysis, inspector panels, watched folders and
// the SEPA account. Each section reads the record afresh whenever the page shows its values, and
// writes every user edit into the record at once: the number pickers through the record's
// accessors, which save; switches, the date order and texts as plain attributes, which the
// library's next save stores. GUI thread.
#pragma once

#include "library/quorvel_library.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class SettingsSchema;
class ZRTaxRatesSettingsView;
class ZRViewController;

/// The combo box entry whose item data equals `value`; none (-1) when no entry matches.
int zrSettingsPickerIndex(const QComboBox& picker, const QVariant& value);

/// One section: the rows of a form over the library's shared settings record.
class ZRLibrarySettingsSection : public QWidget {
    Q_OBJECT
public:
    ZRLibrarySettingsSection(ZRQuorvelLibrary* library, QWidget* parent);

    /// Shows the record's current values; edits in progress keep their cursor.
    virtual void showValues(const SettingsSchema& shared) = 0;

protected:
    QFormLayout* form() const { return m_form; }
    ZRQuorvelLibrary* library() const { return m_library; }
    /// The shared record, found (or made) again for each edit; none once the library is gone.
    SettingsSchema* shared() const;
    /// A picker of `options` (label key, stored value) calling `choose` with the value of each
    /// choice the user makes, the shown one included.
    QComboBox* addPicker(const QString& objectName, const std::vector<std::pair<QString, QVariant>>& options,
        std::function<void(SettingsSchema&, const QVariant&)> choose);
    /// Shows `value` in a picker without sending a choice.
    static void showChoice(QComboBox* picker, const QVariant& value);

private:
    QPointer<ZRQuorvelLibrary> m_library;
    QFormLayout* m_form = nullptr;
};

/// The first section: the currency row, the tax-rate list, the payment-date switch, the journal
/// period and the first day of the financial year.
class ZRGeneralSettingsSection : public ZRLibrarySettingsSection {
    Q_OBJECT
public:
    /// `record` is the shared record whose tax rates the rates row edits.
    ZRGeneralSettingsSection(ZRQuorvelLibrary* library, SettingsSchema* record, QWidget* parent);
    void showValues(const SettingsSchema& shared) override;

    QLabel* currencyLabel() const { return m_currency; }
    ZRTaxRatesSettingsView* taxRates() const { return m_taxRates; }
    QCheckBox* paymentDateSwitch() const { return m_paymentDate; }
    QComboBox* journalPicker() const { return m_journal; }
    QComboBox* financialYearDayPicker() const { return m_day; }
    QComboBox* financialYearMonthPicker() const { return m_month; }

private:
    QLabel* m_currency = nullptr;
    ZRTaxRatesSettingsView* m_taxRates = nullptr;
    QCheckBox* m_paymentDate = nullptr;
    QComboBox* m_journal = nullptr;
    QComboBox* m_day = nullptr;
    QComboBox* m_month = nullptr;
};

/// The analysis section: how many pages the analysis reads and the order of numeric dates.
class ZRFeaturesSettingsSection : public ZRLibrarySettingsSection {
    Q_OBJECT
public:
    ZRFeaturesSettingsSection(ZRQuorvelLibrary* library, QWidget* parent);
    void showValues(const SettingsSchema& shared) override;

    QComboBox* pagesPicker() const { return m_pages; }
    QComboBox* dateOrderPicker() const { return m_dateOrder; }

private:
    QComboBox* m_pages = nullptr;
    QComboBox* m_dateOrder = nullptr;
};

/// The inspector-panels section: nine switches of the fields a library shows.
class ZRPropertiesSettingsSection : public ZRLibrarySettingsSection {
    Q_OBJECT
public:
    ZRPropertiesSettingsSection(ZRQuorvelLibrary* library, QWidget* parent);
    void showValues(const SettingsSchema& shared) override;

    /// The switch labelled `key` ("Reference", "Tags", …); none for another key.
    QCheckBox* switchFor(const QString& key) const;

private:
    std::vector<std::pair<QString, QCheckBox*>> m_switches;
};

/// The watched-folders section: a line of explanation above this machine's folder editor, which is
/// made once with the section and never remade by showing values again.
class ZRObservedFoldersSettingsSection : public ZRLibrarySettingsSection {
    Q_OBJECT
public:
    ZRObservedFoldersSettingsSection(ZRQuorvelLibrary* library, QWidget* parent);
    ~ZRObservedFoldersSettingsSection() override;
    void showValues(const SettingsSchema& shared) override;

    ZRViewController* foldersController() const { return m_folders; }

private:
    ZRViewController* m_folders = nullptr;
};

/// The SEPA section: the account the library's documents are paid from, stored as typed.
class ZRSepaSettingsSection : public ZRLibrarySettingsSection {
    Q_OBJECT
public:
    ZRSepaSettingsSection(ZRQuorvelLibrary* library, QWidget* parent);
    void showValues(const SettingsSchema& shared) override;

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* ibanField() const { return m_iban; }
    QLineEdit* bicField() const { return m_bic; }

private:
    QLineEdit* m_name = nullptr;
    QLineEdit* m_iban = nullptr;
    QLineEdit* m_bic = nullptr;
};
