/*
 * Shows a document's tax as one row per tax rate of the library, with an editable total below.
 * showValues is the one way from the document to the fields: it rebuilds m_local, the amounts by
 * rate key, and fills rows and total. An edited row goes into m_local and is written with all
 * other rows, an edited total goes straight to the document, and a rate button lets the document
 * work out its tax. Each path saves and ends in showValues. Rows exist only between build and
 * tearDown, which setRepresentedObject calls around a change of document.
 */
#include "ui/inspector/info_tax_values.h"

#include "analysis/value_transformers.h"
#include "browse/detail_values.h"
#include "foundation/log.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/document_values.h"
#include "model/library_environment.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "settings/tax_rate.h"
#include "store/object_id.h"
#include "ui/inspector/panel_support.h"
#include "ui/toolkit/document_variant.h"
#include "ui/toolkit/view.h"
#include "ui/toolkit/window.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int kSumHeight = kZRTaxPanelExtraHeight;

// Without a document the amounts are still read and written, with a context that belongs to no
// library.
ZRValueContext contextOf(const DocumentSchema* document)
{
    return document ? zrValueContext(document->context()) : ZRValueContext::withoutLibrary();
}

/// The amount typed into a field: none for an empty field; nothing (false) for text that is no
/// number.
bool typedAmount(const QString& text, const ZRValueContext& context, std::optional<Decimal>& value)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty()) {
        value.reset();
        return true;
    }
    // Three outcomes matter to the callers: blank text gives true and no amount, a number gives
    // true and the amount, and text such as "abc" gives false and leaves the value untouched.
    const QVariant read = ZRAmountTransformer(context).reverseTransformedValue(typed);
    if (read.isNull() || !read.canConvert<Decimal>())
        return false;
    value = read.value<Decimal>();
    return true;
}

QString amountText(const std::optional<Decimal>& value, const ZRValueContext& context)
{
    return value ? ZRAmountTransformer(context).transformedValue(QVariant::fromValue(*value)).toString() : QString();
}

// The panel is the context object of both connections, so they end with the panel or the field,
// whichever goes first.
void reportFocus(QObject* panel, ZRTextField* field)
{
    QObject::connect(field, &ZRTextField::textFieldDidBecomeFirstResponder, panel,
        [](ZRTextField* active) { zrPostFieldActivation(active, true); });
    QObject::connect(field, &ZRTextField::textFieldWillResignFirstResponder, panel,
        [](ZRTextField* active) { zrPostFieldActivation(active, false); });
}

} // namespace

ZRTaxButton::ZRTaxButton(QWidget* parent)
    : QPushButton(parent)
{
    setCursor(Qt::ArrowCursor);
}

// Clearing the document is what runs tearDown; the destructor only checks that it has happened.
ZRInfoTaxValues::~ZRInfoTaxValues()
{
    // Owners clear the document first.
    ZIM_ASSERT(!representedObject().isValid());
}

DocumentSchema* ZRInfoTaxValues::document() const { return zrDocumentOf(representedObject()); }

QWidget* ZRInfoTaxValues::loadView()
{
    auto* view = new ZRView;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_valueContainer = new QWidget(view);
    m_valueContainer->setObjectName(QStringLiteral("valueContainer"));
    auto* rowsLayout = new QVBoxLayout(m_valueContainer);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    layout->addWidget(m_valueContainer);

    auto* sum = new QWidget(view);
    sum->setFixedHeight(kSumHeight);
    auto* sumLayout = new QVBoxLayout(sum);
    sumLayout->setContentsMargins(8, 6, 8, 8);
    sumLayout->setSpacing(4);
    m_sumLabel = new ZRLabel(QStringLiteral("Tax Total"), sum);
    m_total = new ZRTextField(sum);
    m_total->setObjectName(QStringLiteral("taxField"));
    m_total->setProperty("tag", kTotalFieldTag);
    m_total->setProperty(kZRObservedKeyPathProperty, QStringLiteral("representedObject.tax"));
    m_total->setFixedHeight(24);
    reportFocus(this, m_total);
    connect(m_total, &QLineEdit::editingFinished, this, &ZRInfoTaxValues::storeTotal);
    sumLayout->addWidget(m_sumLabel);
    sumLayout->addWidget(m_total);
    sumLayout->addStretch(1);
    layout->addWidget(sum);
    build();
    return view;
}

QList<double> ZRInfoTaxValues::rates() const
{
    // A missing library or missing shared settings gives an empty list, and with it a hidden sum
    // label.
    ZRQuorvelLibrary* lib = library();
    SettingsSchema* shared = lib ? lib->settingsShare() : nullptr;
    return shared ? shared->qvTaxRatesList() : QList<double>();
}

void ZRInfoTaxValues::setRepresentedObject(const QVariant& object)
{
    // The rows go while their old document is still represented, so an edit that ends as they are
    // hidden is not taken for the next document.
    if (document())
        tearDown();
    ZRViewController::setRepresentedObject(object);
    build();
}

void ZRInfoTaxValues::tearDown()
{
    m_highlights = QVObserverToken();
    disconnect(m_follow);
    for (const Row& row : std::as_const(m_rows)) {
        if (!row.button)
            continue;
        QWidget* line = row.button->parentWidget();
        line->hide();
        m_valueContainer->layout()->removeWidget(line);
        // Later: this may run inside an event of one of the row's widgets.
        line->deleteLater();
    }
    m_rows.clear();
    m_rates.clear();
    m_local.clear();
    m_hasLocal = false;
}

void ZRInfoTaxValues::build()
{
    DocumentSchema* shown = document();
    // Called both when the view loads and when a document arrives, and goes on only once both are
    // there. Existing rows mean the panel is already built, and a second run would double them.
    if (!isViewLoaded() || !shown || !m_rows.isEmpty())
        return;
    m_highlights = zrObserveValueHighlights(this, [this](const QVariantMap& info) { handleColor(info); });
    // The total's changes refresh every row, whoever made them.
    m_follow = zrFollowDocument(
        this, shown, { QStringLiteral("tax"), QStringLiteral("currencyCode") }, [this] { showValues(); });
    m_local.clear();
    // Set before handleUpdateTaxes at the end, which ignores calls while this is false.
    m_hasLocal = true;
    // The rates are read once for each build. Rows, keys and button tags all refer to this list,
    // so it must stay unchanged until tearDown.
    m_rates = rates();
    m_sumLabel->setVisible(!m_rates.isEmpty());
    // The loop reads m_rates.at(i), so this count must not exceed the number of rates.
    const int count = zrTaxPanelRowCount(m_rates.size());
    m_valueContainer->setFixedHeight(count * kRowHeight);
    view()->setFixedHeight(zrTaxPanelHeight(m_rates.size(), kRowHeight));
    auto* rowsLayout = static_cast<QVBoxLayout*>(m_valueContainer->layout());
    for (int i = 0; i < count; ++i) {
        Row row;
        row.rate = m_rates.at(i);
        row.key = qvKeyForTaxRateKVSafe(row.rate);
        auto* line = new QWidget(m_valueContainer);
        line->setFixedHeight(kRowHeight);
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(8, 1, 8, 1);
        lineLayout->setSpacing(6);
        row.button = new ZRTaxButton(line);
        row.button->setText(zrTaxRateButtonTitle(row.rate));
        // Tags count from one: the second button carries 2, and doQuickSet reads m_rates.at(1) for
        // it.
        row.button->setProperty("tag", i + 1);
        row.button->setFixedWidth(64);
        row.field = new ZRTextField(line);
        row.field->setObjectName(QStringLiteral("taxRateField%1").arg(i));
        row.field->setProperty("tag", kRowFieldTag + i);
        row.field->setProperty(kZRObservedKeyPathProperty, QStringLiteral("self.localTaxValues.") + row.key);
        row.currency = new QLabel(line);
        row.currency->setFixedWidth(40);
        lineLayout->addWidget(row.button);
        lineLayout->addWidget(row.field, 1);
        lineLayout->addWidget(row.currency);
        rowsLayout->addWidget(line);
        reportFocus(this, row.field);
        connect(row.button, &QPushButton::clicked, this, [this, button = row.button] { doQuickSet(button); });
        connect(row.field, &QLineEdit::editingFinished, this, [this, i] {
            // The row's widgets outlive tearDown until the event loop deletes them, so a late
            // signal may find m_rows already empty.
            if (i < m_rows.size())
                storeRow(m_rows.at(i));
        });
        m_rows.append(row);
    }
    handleUpdateTaxes();
}

void ZRInfoTaxValues::handleUpdateTaxes(const QVariant& objectId)
{
    ZIM_ASSERT_MAIN();
    DocumentSchema* shown = document();
    if (!shown || !m_hasLocal)
        return;
    // An invalid id refreshes whatever is shown. A valid one must hold an ObjectId equal to the
    // shown document's, and anything else is ignored.
    if (objectId.isValid() && !(objectId.canConvert<ObjectId>() && objectId.value<ObjectId>() == shown->objectId()))
        return;
    showValues();
}

void ZRInfoTaxValues::showValues()
{
    DocumentSchema* shown = document();
    if (!shown)
        return;
    // The document's amounts replace m_local completely, so a change made there but not yet stored
    // is lost at this point.
    m_local = zrLocalTaxValues(*shown, m_rates);
    const ZRValueContext context = contextOf(shown);
    const QString currency = qvCurrencyCode(*shown);
    for (const Row& row : std::as_const(m_rows)) {
        const auto value = m_local.constFind(row.key);
        // A rate without an entry gives an empty field, while an entry of zero is still formatted
        // as an amount.
        row.field->setText(
            amountText(value == m_local.constEnd() ? std::nullopt : std::optional<Decimal>(*value), context));
        row.currency->setText(currency);
    }
    m_total->setText(amountText(shown->tax(), context));
}

// Changes only the local map; doRefreshTaxes carries it to the document. No amount removes the
// key, so an emptied row differs from one set to zero.
void ZRInfoTaxValues::setLocalTax(const std::optional<Decimal>& amount, double rate)
{
    const QString key = qvKeyForTaxRateKVSafe(rate);
    if (amount)
        m_local.insert(key, *amount);
    else
        m_local.remove(key);
}

void ZRInfoTaxValues::doRefreshTaxes()
{
    DocumentSchema* shown = document();
    if (!shown)
        return;
    // A copy, because writing to the document can trigger the follower, whose showValues replaces
    // m_local in the middle of the store.
    const ZRLocalTaxValues values = m_local;
    // Rates and keys only: amounts stay out of the log.
    log().trace(QStringLiteral("#tax Writing %1 rows for %2 rates").arg(values.size()).arg(m_rates.size()));
    zrStoreLocalTaxValues(*shown, m_rates, values);
    qvSaveAndHandleError(shown->context());
    showValues();
}

void ZRInfoTaxValues::storeRow(const Row& row)
{
    DocumentSchema* shown = document();
    std::optional<Decimal> value;
    // Text that is no number is not kept: showValues puts the stored amount back into the field.
    if (!shown || !row.field || !typedAmount(row.field->text(), contextOf(shown), value)) {
        showValues();
        return;
    }
    const auto present = m_local.constFind(row.key);
    // editingFinished also comes when the user merely leaves the field. Equal amounts, or none on
    // both sides, only restore the formatting and save nothing.
    if (value == (present == m_local.constEnd() ? std::nullopt : std::optional<Decimal>(*present))) {
        showValues();
        return;
    }
    setLocalTax(value, row.rate);
    doRefreshTaxes();
}

void ZRInfoTaxValues::storeTotal()
{
    DocumentSchema* shown = document();
    std::optional<Decimal> value;
    // The tests run from left to right, so value is already filled in when it is compared with the
    // stored tax.
    if (!shown || !typedAmount(m_total->text(), contextOf(shown), value) || value == shown->tax()) {
        showValues();
        return;
    }
    // An emptied field stores no tax at all rather than zero.
    shown->setTax(value);
    qvSaveAndHandleError(shown->context());
    showValues();
}

void ZRInfoTaxValues::doQuickSet(QObject* sender)
{
    DocumentSchema* shown = document();
    bool ok = false;
    const int tag = sender ? sender->property("tag").toInt(&ok) : 0;
    // Both limits guard the index below, which is the tag less one; a sender without a numeric tag
    // fails at ok.
    if (!shown || !ok || tag < 1 || tag > m_rates.size())
        return;
    // A row still being typed into is stored first.
    zrForceEndEditing(view()->window());
    // A false result ends here without saving or refreshing.
    if (!zrQuickSetTax(*shown, m_rates.at(tag - 1)))
        return;
    qvSaveAndHandleError(shown->context());
    showValues();
}

void ZRInfoTaxValues::handleColor(const QVariantMap& info)
{
    // Only the total takes part in highlighting, under the key "tax"; the rows are left alone.
    zrApplyValueHighlight(m_total, QStringLiteral("tax"), info);
}
