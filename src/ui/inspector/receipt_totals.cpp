/*
 * Shows a document's gross, net and converted amount, and writes typed values back. Each edit
 * takes the same path: read the text, set the value on the document, save its context, then
 * refresh() fills all fields again from the document. Changes made elsewhere arrive through
 * zrFollowDocument() and end in refresh() too, so the fields keep no values of their own. The
 * converted amount's row appears only for a document in a foreign currency, and the panel's height
 * changes with it.
 */
#include "ui/inspector/receipt_totals.h"

#include "analysis/value_transformers.h"
#include "browse/detail_values.h"
#include "browse/info_panel_values.h"
#include "foundation/log.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/document_values.h"
#include "model/library_environment.h"
#include "model/schema.h"
#include "ui/inspector/panel_support.h"
#include "ui/toolkit/document_variant.h"
#include "ui/toolkit/view.h"

#include <QGridLayout>
#include <QMenu>

namespace {

// Part of the panel's height: 3 + 24 + 2 + 24 + 4 = 57 for two rows with margins and spacing, and
// 2 + 24 = 26 for the third. A change here must go together with zrGrossPanelHeight().
constexpr int kRowHeight = 24;

ZRValueContext contextOf(const DocumentSchema* document)
{
    return document ? zrValueContext(document->context()) : ZRValueContext::withoutLibrary();
}

// A missing value becomes empty text, which keeps it apart from a stored zero, as that goes
// through the transformer.
QString amountText(const std::optional<Decimal>& value, const ZRValueContext& context)
{
    return value ? ZRAmountTransformer(context).transformedValue(QVariant::fromValue(*value)).toString() : QString();
}

} // namespace

ZRInfoGrossCurrencyButton::ZRInfoGrossCurrencyButton(QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("currencyButton"));
    setCursor(Qt::ArrowCursor);
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::NoFocus);
}

ZRInfoGrossTextField::ZRInfoGrossTextField(QWidget* parent)
    : ZRTextField(parent)
{
    // Keeps the typed text clear of the currency button, which lies on top of the field's right
    // end.
    setTextMargins(0, 0, kCurrencyWidth, 0);
    m_currency = new ZRInfoGrossCurrencyButton(this);
}

void ZRInfoGrossTextField::resizeEvent(QResizeEvent* event)
{
    ZRTextField::resizeEvent(event);
    // The button is in no layout and must be placed at each resize. It leaves one pixel of the
    // frame free above, below and at the right: in a field 24 high it is 22 high and starts at 1.
    m_currency->setGeometry(width() - kCurrencyWidth, 1, kCurrencyWidth - 1, height() - 2);
}

ZRInfoGross::~ZRInfoGross()
{
    // Owners clear the document first.
    ZIM_ASSERT(!representedObject().isValid());
}

DocumentSchema* ZRInfoGross::document() const { return zrDocumentOf(representedObject()); }

QWidget* ZRInfoGross::loadView()
{
    auto* view = new ZRView;
    auto* grid = new QGridLayout(view);
    // Two rows of fields make 57 points, the converted amount's row 26 more.
    grid->setContentsMargins(8, 3, 8, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    // Shared setup of the three fields. The key path property names the document value a field
    // shows, and the two connections report the start and end of editing to the rest of the
    // window.
    auto field = [&](ZRTextField* f, const char* name, int tag, const char* key) {
        f->setObjectName(QString::fromLatin1(name));
        f->setProperty("tag", tag);
        f->setProperty(kZRObservedKeyPathProperty, QStringLiteral("representedObject.") + QString::fromLatin1(key));
        f->setFixedHeight(kRowHeight);
        connect(f, &ZRTextField::textFieldDidBecomeFirstResponder, this,
            [](ZRTextField* active) { zrPostFieldActivation(active, true); });
        connect(f, &ZRTextField::textFieldWillResignFirstResponder, this,
            [](ZRTextField* active) { zrPostFieldActivation(active, false); });
        return f;
    };
    m_gross = new ZRInfoGrossTextField(view);
    field(m_gross, "grossField", kGrossFieldTag, "gross");
    m_net = new ZRTextField(view);
    field(m_net, "netField", kNetFieldTag, "net");
    // The net is the gross less the tax.
    m_net->setReadOnly(true);
    m_amount = new ZRTextField(view);
    field(m_amount, "amountField", kAmountFieldTag, "amount");
    m_details = new QLabel(view);
    m_details->setObjectName(QStringLiteral("grossDetailsLabel"));
    m_details->setForegroundRole(QPalette::PlaceholderText);
    m_details->setToolTip(QStringLiteral("Exchange rate"));
    m_amountLabel = new QLabel(view);

    grid->addWidget(new QLabel(QStringLiteral("Gross"), view), 0, 0);
    grid->addWidget(m_gross, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Net"), view), 1, 0);
    grid->addWidget(m_net, 1, 1, 1, 2);
    grid->addWidget(m_amountLabel, 2, 0);
    grid->addWidget(m_amount, 2, 1);
    grid->addWidget(m_details, 2, 2);
    grid->setColumnStretch(1, 1);

    auto* menu = new QMenu(m_gross->currencyButton());
    m_gross->currencyButton()->setMenu(menu);
    // Filled when it opens, because the codes at its top depend on the document shown at that
    // moment.
    connect(menu, &QMenu::aboutToShow, this, &ZRInfoGross::fillCurrencyMenu);
    connect(m_gross, &QLineEdit::editingFinished, this, &ZRInfoGross::storeGross);
    connect(m_amount, &QLineEdit::editingFinished, this, &ZRInfoGross::storeAmount);
    refresh();
    return view;
}

// The old document's observers end before the object is replaced, so no change of it can refresh
// the panel halfway through. With no document none are made, and refresh() empties and disables
// the fields.
void ZRInfoGross::setRepresentedObject(const QVariant& object)
{
    m_highlights = QVObserverToken();
    disconnect(m_follow);
    ZRViewController::setRepresentedObject(object);
    if (DocumentSchema* shown = document()) {
        m_highlights = zrObserveValueHighlights(this, [this](const QVariantMap& info) { handleColor(info); });
        m_follow = zrFollowDocument(this, shown,
            { QStringLiteral("gross"), QStringLiteral("tax"), QStringLiteral("amount"), QStringLiteral("exchangeRate"),
                QStringLiteral("currencyCode") },
            [this] { refresh(); });
    }
    refresh();
}

// No document counts as the default currency, so an empty panel has the lower height.
bool ZRInfoGross::defaultCurrency() const
{
    const DocumentSchema* shown = document();
    return !shown || isDefaultCurrency(*shown);
}

// Changes nothing in the document: it fits the rows and the height to the currency the document
// has.
void ZRInfoGross::setDefaultCurrency()
{
    if (!isViewLoaded())
        return;
    const bool inDefault = defaultCurrency();
    m_amount->setVisible(!inDefault);
    m_amountLabel->setVisible(!inDefault);
    m_details->setVisible(!inDefault);
    // The stack packs again when the panel's height changes.
    view()->setFixedHeight(zrGrossPanelHeight(inDefault));
}

// Safe to call before the view exists. Setting the text from code does not emit editingFinished,
// so filling the fields never starts a store.
void ZRInfoGross::refresh()
{
    if (!m_gross)
        return;
    const DocumentSchema* shown = document();
    for (QWidget* f : { static_cast<QWidget*>(m_gross), static_cast<QWidget*>(m_net), static_cast<QWidget*>(m_amount) })
        f->setEnabled(shown != nullptr);
    const ZRValueContext context = contextOf(shown);
    const ZRDocumentMoney money = shown ? documentMoney(*shown) : ZRDocumentMoney();
    m_gross->setText(amountText(money.gross, context));
    m_net->setText(amountText(money.net(), context));
    m_amount->setText(amountText(money.amount, context));
    m_gross->currencyButton()->setText(shown ? qvCurrencyCode(*shown) : QString());
    m_amountLabel->setText(money.defaultCurrencyCode);
    m_details->setText(money.exchangeRate
            ? ZRExchangeTransformer(context).transformedValue(QVariant::fromValue(*money.exchangeRate)).toString()
            : QString());
    setDefaultCurrency();
}

void ZRInfoGross::fillCurrencyMenu()
{
    QMenu* menu = m_gross->currencyButton()->menu();
    menu->clear();
    DocumentSchema* shown = document();
    if (!shown)
        return;
    // The library's currency and the document's first, then every code.
    QStringList first { defaultCurrencyCode(*shown) };
    if (!first.contains(qvCurrencyCode(*shown)))
        first.append(qvCurrencyCode(*shown));
    for (const QString& code : first)
        menu->addAction(code, this, [this, code] { doSetCurrency(code); });
    menu->addSeparator();
    for (const QString& code : knownCurrencyCodes())
        menu->addAction(code, this, [this, code] { doSetCurrency(code); });
}

void ZRInfoGross::doSetCurrency(const QString& code)
{
    DocumentSchema* shown = document();
    // Choosing the current code again saves nothing.
    if (!shown || code == qvCurrencyCode(*shown))
        return;
    setQvCurrencyCode(*shown, code);
    qvSaveAndHandleError(shown->context());
    refresh();
}

// Tells three cases apart: a readable amount gives true and the value, empty text gives true and
// no value, and unreadable text gives false with the value untouched.
bool ZRInfoGross::typedAmount(ZRTextField* field, std::optional<Decimal>& value) const
{
    const QString typed = field->text().trimmed();
    if (typed.isEmpty()) {
        value.reset();
        return true;
    }
    const QVariant read = ZRAmountTransformer(contextOf(document())).reverseTransformedValue(typed);
    if (!read.canConvert<Decimal>() || read.isNull())
        return false;
    value = read.value<Decimal>();
    return true;
}

// editingFinished also comes when the focus leaves an unchanged field, so an equal value is not
// saved again. The refresh on that path puts the stored amount back in place of unreadable text.
// Empty text clears the gross.
void ZRInfoGross::storeGross()
{
    DocumentSchema* shown = document();
    std::optional<Decimal> gross;
    if (!shown || !typedAmount(m_gross, gross) || gross == shown->gross()) {
        refresh();
        return;
    }
    setQvGross(*shown, gross);
    qvSaveAndHandleError(shown->context());
    refresh();
}

void ZRInfoGross::storeAmount()
{
    DocumentSchema* shown = document();
    std::optional<Decimal> amount;
    if (!shown || !typedAmount(m_amount, amount) || amount == shown->amount()) {
        refresh();
        return;
    }
    // The amount must be on the document first, since doSetAmount() passes on only the document to
    // have the rate worked out from it. One save then covers both values.
    shown->setAmount(amount);
    doSetAmount();
}

void ZRInfoGross::doSetAmount()
{
    DocumentSchema* shown = document();
    if (!shown)
        return;
    zrSetRateFromConvertedAmount(*shown);
    qvSaveAndHandleError(shown->context());
    refresh();
}

void ZRInfoGross::handleColor(const QVariantMap& info)
{
    // Only the gross field takes part in highlighting; a notice for another name sets it back to
    // the default colour.
    zrApplyValueHighlight(m_gross, QStringLiteral("gross"), info);
}
