/*
 * Builds the starting content of a new library. The form state holds a currency and a map of tax
 * rates, signals changes to them, and is turned into two change records through a builder that
 * checks each key against the data model. Preparing the package folder is a separate step that
 * does not use the state or the records. Nothing here writes the records to disk; they are
 * returned to the caller.
 */
#include "library/library_creation.h"

#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "library/library_package.h"
#include "library/sync_info_file.h"
#include "model/context_helpers.h"
#include "settings/default_templates.h"
#include "store/store_model.h"
#include "zimkit/file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

/// Builds one change record; every key but the record keys must be an attribute of `entity`, so a
/// mistyped key stops here instead of reaching every machine.
class RecordBuilder {
public:
    // When the model has no such entity, `m_entity` is null and each key outside the exempt ones
    // is fatal.
    explicit RecordBuilder(const QString& entity)
        : m_entity(QuorvelManagedObjectModel::shared().model()->entity(entity))
    {
    }

    RecordBuilder& set(const QString& key, JsonValue value)
    {
        // These keys skip the attribute check; any other key has to be found in the entity.
        static const QStringList recordKeys
            = { QStringLiteral("_id"), QStringLiteral("_type"), QStringLiteral("sTaxRates") };
        if (!recordKeys.contains(key) && (!m_entity || m_entity->indexOf(key) < 0)) {
            log().error(QStringLiteral("Invalid key name ") + key);
            // Ends the process in release builds as well, unlike an assertion, so the error is
            // logged first.
            qFatal("Invalid key name %s", qPrintable(key));
        }
        m_object.insert(key, std::move(value));
        return *this;
    }

    JsonValue build() const { return JsonValue(m_object); }

private:
    const EntityDescription* m_entity;
    JsonObject m_object;
};

QString localeCurrency(const QLocale& locale)
{
    const QString code = locale.currencySymbol(QLocale::CurrencyIsoCode);
    return code.isEmpty() ? QStringLiteral("USD") : code;
}

} // namespace

StateCreate::StateCreate(QObject* parent)
    : StateCreate(QLocale(), parent)
{
}

StateCreate::StateCreate(const QLocale& locale, QObject* parent)
    : QObject(parent)
    , m_currency(localeCurrency(locale))
    , m_taxRates(taxRateKeys(locale))
{
}

void StateCreate::setCurrency(const QString& code)
{
    // An unchanged code sends no signal, so a form field that writes back what it was just told
    // does not start a loop. The code itself is not validated.
    if (code == m_currency)
        return;
    m_currency = code;
    Q_EMIT currencyChanged(code);
}

void StateCreate::setTaxRates(const TaxRateMap& rates)
{
    m_taxRates.clear();
    // The keys of `rates` are ignored and made anew from each rate, so entries whose rates give
    // the same key end up as one, the later replacing the earlier.
    for (const TaxRate& rate : rates)
        m_taxRates.insert(qvKeyForTaxRate(rate.rate), rate);
    Q_EMIT taxRatesChanged();
}

void StateCreate::addTaxRate(double rate)
{
    // The entry is built from the number alone, so adding a rate again replaces the whole stored
    // entry. The signal is sent in that case too.
    m_taxRates.insert(qvKeyForTaxRate(rate), TaxRate(rate));
    Q_EMIT taxRatesChanged();
}

void StateCreate::removeTaxRate(const QString& key)
{
    // An unknown key changes nothing and sends no signal.
    if (m_taxRates.remove(key) > 0)
        Q_EMIT taxRatesChanged();
}

QStringList StateCreate::taxRateKeysByRate() const
{
    QStringList keys = m_taxRates.keys();
    // Sorts by the number, since the order of text keys need not follow it: rates of 19 and 7 come
    // out as 7, 19. Equal rates keep the map's order.
    std::stable_sort(keys.begin(), keys.end(),
        [this](const QString& a, const QString& b) { return m_taxRates.value(a).rate < m_taxRates.value(b).rate; });
    return keys;
}

std::vector<JsonValue> initialChanges(const StateCreate& state)
{
    return initialChanges(state.currency(), state.taxRates());
}

std::vector<JsonValue> initialChanges(const QString& currency, const TaxRateMap& taxRates)
{
    // Each rate keeps its map key in the record, so the form state and the stored settings name a
    // rate alike.
    JsonObject rates;
    for (auto it = taxRates.begin(); it != taxRates.end(); ++it)
        rates.insert(it.key(), it.value().jsonObject());

    // The shared record has a fixed id, the same in every new library, while the local record
    // below takes the id of this device. A key added to either chain must also be an attribute of
    // its entity, or creation aborts.
    RecordBuilder shared(QStringLiteral("SettingsSchema"));
    shared.set(QStringLiteral("_id"), QStringLiteral("00000000000000000000000001"))
        .set(QStringLiteral("_type"), QStringLiteral("settings"))
        .set(QStringLiteral("sCurrency"), currency)
        .set(QStringLiteral("sTaxRates"), JsonValue(std::move(rates)))
        .set(QStringLiteral("sShowReference"), false)
        .set(QStringLiteral("sShowTitle"), true)
        .set(QStringLiteral("sShowTax"), true)
        .set(QStringLiteral("sShowContact"), true)
        .set(QStringLiteral("sShowCategory"), true)
        .set(QStringLiteral("sShowTag"), true)
        .set(QStringLiteral("sShowNotes"), true)
        .set(QStringLiteral("sShowPayment"), true)
        .set(QStringLiteral("sShowBank"), true)
        .set(QStringLiteral("sTemplateBankReason"), defaultTemplateBankReason())
        .set(QStringLiteral("sTemplateExport"), defaultTemplateExport())
        .set(QStringLiteral("sTemplatePDFBottomLeft"), defaultTemplatePDFBottomLeft())
        .set(QStringLiteral("sTemplatePDFBottomRight"), defaultTemplatePDFBottomRight())
        .set(QStringLiteral("sTemplatePDFTopLeft"), defaultTemplatePDFTopLeft())
        .set(QStringLiteral("sTemplatePDFTopRight"), defaultTemplatePDFTopRight())
        .set(QStringLiteral("sTemplateReference"), defaultTemplateReference());

    RecordBuilder local(QStringLiteral("LocalSchema"));
    local.set(QStringLiteral("_id"), deviceId())
        .set(QStringLiteral("_type"), QStringLiteral("local"))
        .set(QStringLiteral("lExportPDF"), true)
        .set(QStringLiteral("lExportXLS"), true);

    return { shared.build(), local.build() };
}

// `exists()` follows links and is false for a link whose target is gone, hence the separate link
// test before trashing.
bool prepareLibraryPackage(const QString& packagePath)
{
    // A failure to trash is usually "nothing there"; the folder creation below says the rest.
    if (QFileInfo::exists(packagePath) || QFileInfo(packagePath).isSymLink())
        zrMoveToTrash(packagePath);
    // Checked again because `mkpath` also succeeds for a folder that already exists: if trashing
    // failed, the call stops here instead of mixing a new library into the old content.
    if (QFileInfo::exists(packagePath) || !QDir().mkpath(packagePath)) {
        log().error(QStringLiteral("#create Error creating library: cannot create the folder ") + packagePath);
        return false;
    }
    // The outcome of writing the readme does not affect the answer; true means the folder was
    // made.
    writeReadmeFile(packagePath);
    return true;
}
