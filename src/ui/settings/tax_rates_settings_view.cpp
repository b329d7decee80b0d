/*
 * Rebuilds a row of chips from the stored map of tax rates and turns typed text and chip clicks
 * into edits of that map. An edit reads the map afresh from the settings record, changes one
 * entry, writes the whole map back and calls showRates, which a change notice for the attribute
 * also leads to. The view keeps no copy of the map, only the chips and their texts. Once the
 * record's context announces its end, the record pointer is null and the list is shown empty with
 * its entry disabled.
 */
#include "ui/settings/tax_rates_settings_view.h"

#include "model/settings_schema.h"
#include "settings/tax_rate.h"
#include "ui/settings/tax_rate_chip.h"
#include "ui/toolkit/flow_layout.h"
#include "ui/toolkit/icons.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/record_observer.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// A change notice that does not touch this attribute leaves the chips as they are.
const QString kRatesKey = QStringLiteral("sTaxRatesJson");

/// The rates of the map, ascending by rate, each with its key.
QList<std::pair<QString, double>> ratesAscending(const TaxRateMap& rates)
{
    QList<std::pair<QString, double>> list;
    for (auto it = rates.cbegin(); it != rates.cend(); ++it)
        list.append({ it.key(), it->rate });
    // Sorts by number, not by key; entries of equal rate keep the order in which the map gave
    // them.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return list;
}

} // namespace

ZRTaxRatesSettingsView::ZRTaxRatesSettingsView(SettingsSchema* settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("taxRatesSettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    m_ratesBox = new QWidget(this);
    m_ratesBox->setObjectName(QStringLiteral("taxRates"));
    m_ratesLayout = new ZRFlowLayout(m_ratesBox, 6, 4);
    m_ratesLayout->setContentsMargins(0, 0, 0, 0);
    // Field and button are made once. showRates only moves them behind the new chips, so
    // half-typed text survives a rebuild.
    const ZRTaxRateEntry entry = zrMakeTaxRateEntry(m_ratesBox, [this] { addTaxRate(); });
    m_newTaxRate = entry.field;
    m_add = entry.add;
    column->addWidget(m_ratesBox);

    m_undecodable = new QLabel(localizedText(QStringLiteral("s.taxRatesUndecodable")), this);
    m_undecodable->setObjectName(QStringLiteral("taxRatesUndecodable"));
    m_undecodable->setWordWrap(true);
    column->addWidget(m_undecodable);

    if (m_settings) {
        zrObserveContext(this, m_settings, [this](const ChangeSet& changes) { changesArrived(changes); });
        connect(m_settings->context(), &ObjectContext::willBeDestroyed, this, [this] {
            // Must come before showRates, which would otherwise read from the record that is going
            // away.
            m_settings = nullptr;
            showRates();
        });
    }
    showRates();
}

QStringList ZRTaxRatesSettingsView::chipTexts() const { return m_chipTexts; }

void ZRTaxRatesSettingsView::addTaxRate()
{
    const std::optional<double> rate = parseTaxRate(m_newTaxRate->text());
    if (!rate || !m_settings)
        return;
    bool decoded = true;
    TaxRateMap rates = m_settings->qvTaxRates(&decoded);
    // An unreadable list stays as it is: writing it back would lose the rates it holds.
    if (!decoded)
        return;
    rates.insert(qvKeyForTaxRate(*rate), TaxRate { *rate });
    m_settings->setQvTaxRates(rates);
    m_newTaxRate->clear();
    showRates();
}

void ZRTaxRatesSettingsView::removeTaxRate(const QString& key)
{
    if (!m_settings)
        return;
    bool decoded = true;
    TaxRateMap rates = m_settings->qvTaxRates(&decoded);
    if (!decoded)
        return;
    rates.remove(key);
    m_settings->setQvTaxRates(rates);
    // Deletes the very chip whose button led here, which works only because zrMakeTaxRateChip
    // queues the call instead of making it inside the click.
    showRates();
}

void ZRTaxRatesSettingsView::changesArrived(const ChangeSet& changes)
{
    if (zrChangesTouch(changes, m_settings, { kRatesKey }))
        showRates();
}

void ZRTaxRatesSettingsView::showRates()
{
    // Stays true when there is no record, so the unreadable note is then hidden although the entry
    // is disabled.
    bool decoded = true;
    const TaxRateMap rates = m_settings ? m_settings->qvTaxRates(&decoded) : TaxRateMap();
    for (const QPointer<QWidget>& chip : std::as_const(m_chips))
        delete chip.data();
    m_chips.clear();
    m_chipTexts.clear();
    // Layout items are appended, so both must leave the layout and be added again to end up after
    // the chips.
    m_ratesLayout->removeWidget(m_newTaxRate);
    m_ratesLayout->removeWidget(m_add);
    for (const auto& [key, rate] : ratesAscending(rates)) {
        const QString text = zrTaxRateChipText(rate);
        // The key is copied into the callback, as the chip outlives the temporary list the loop
        // runs over.
        QWidget* chip = zrMakeTaxRateChip(text, m_ratesBox, [this, key = key] { removeTaxRate(key); });
        m_ratesLayout->addWidget(chip);
        m_chips.append(chip);
        m_chipTexts.append(text);
    }
    m_ratesLayout->addWidget(m_newTaxRate);
    m_ratesLayout->addWidget(m_add);
    m_newTaxRate->setEnabled(decoded && m_settings);
    m_add->setEnabled(decoded && m_settings);
    m_undecodable->setVisible(!decoded);
    m_ratesBox->updateGeometry();
}
