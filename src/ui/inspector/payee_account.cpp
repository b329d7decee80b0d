/*
 * Shows and edits the IBAN of a document and starts its payment by the stored method. The pay
 * button, the method menu and the payment notice all end in paymentWithReason(), which reads the
 * method from the settings and branches to a SEPA file, a QR code or a URL for a banking
 * application. Each branch gathers the payment facts and passes them through refuse() before it
 * produces anything. The notice and the document's changes are observed only while a document is
 * set, so owners must clear the represented object before they destroy the panel.
 */
#include "ui/inspector/payee_account.h"

#include "analysis/value_transformers.h"
#include "browse/payment_qr.h"
#include "browse/payment_reason.h"
#include "browse/payment_request.h"
#include "browse/payment_sepa.h"
#include "browse/payment_urls.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "library/library_package.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/document_links.h"
#include "model/schema.h"
#include "ui/inspector/panel_factory.h"
#include "ui/payment/payment_qr_popover.h"
#include "ui/toolkit/action_target_registry.h"
#include "ui/toolkit/alert.h"
#include "ui/toolkit/buttons.h"
#include "ui/toolkit/document_variant.h"
#include "ui/toolkit/iban_controls.h"
#include "ui/toolkit/icons.h"
#include "ui/toolkit/open_url.h"
#include "ui/toolkit/record_observer.h"
#include "ui/toolkit/view.h"
#include "zimkit/string.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

/// The method menu's items carry their identifier.
QString methodIdOf(const QAction* item) { return item ? item->data().toString() : QString(); }

// An absolute path is loaded as an image file, while a bare name is looked up in the desktop's
// icon theme. An empty string gives a null icon, and the menu item then shows its title alone.
QIcon appIcon(const QString& icon)
{
    if (icon.isEmpty())
        return QIcon();
    return QDir::isAbsolutePath(icon) ? QIcon(icon) : QIcon::fromTheme(icon);
}

// Untranslated texts; refuse() passes both through lc() when it builds the alert.
struct RefusalText {
    const char* title;
    const char* text;
};

// The switch has no default, so a compiler can warn when a new refusal has no text here. The empty
// pair at the end stands for none, which refuse() sorts out before it asks for a text.
RefusalText refusalText(ZRPaymentRefusal refusal)
{
    switch (refusal) {
    case ZRPaymentRefusal::none:
        break;
    case ZRPaymentRefusal::debtorSetup:
        return { "SEPA Setup", "Debitor name and IBAN are required settings for SEPA support." };
    case ZRPaymentRefusal::ibanMissing:
        return { "IBAN is missing", "The IBAN is required to generate a SEPA XML transaction request." };
    case ZRPaymentRefusal::amountInvalid:
        return { "Amount is missing", "A payment needs a gross amount above 0 (at most 999,999,999.99)." };
    case ZRPaymentRefusal::creditorIbanInvalid:
        return { "IBAN fails its check", "The IBAN to pay to fails its check." };
    case ZRPaymentRefusal::debtorIbanInvalid:
        return { "IBAN fails its check", "The IBAN of the paying account in the library settings fails its check." };
    case ZRPaymentRefusal::debtorBicInvalid:
        return { "BIC fails its check", "The BIC of the paying account in the library settings is no valid BIC." };
    case ZRPaymentRefusal::currencyNotEUR:
        return { "Currency not supported", "SEPA payments are made in EUR." };
    case ZRPaymentRefusal::currencyNotEURorCHF:
        return { "Currency not supported", "Payments from this library are made in EUR or CHF." };
    }
    return { "", "" };
}

} // namespace

ZRInfoBank::ZRInfoBank(ZRQuorvelLibrary* library, std::shared_ptr<ZRBankingApps> apps, QObject* parent)
    : ZRViewController(library, parent)
    , m_apps(apps ? std::move(apps) : std::make_shared<ZRBankingApps>())
{
}

ZRInfoBank::~ZRInfoBank()
{
    removeObservers();
    // Owners clear the document first.
    ZIM_ASSERT(!representedObject().isValid());
}

DocumentSchema* ZRInfoBank::document() const { return zrDocumentOf(representedObject()); }

QString ZRInfoBank::iban() const
{
    const DocumentSchema* shown = document();
    return shown ? zrPaymentIban(*shown) : QString();
}

QWidget* ZRInfoBank::loadView()
{
    auto* view = new ZRView;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("IBAN"), view);
    m_ibanField = new ZRIBANTextField(view);
    m_ibanField->setObjectName(QStringLiteral("ibanField"));
    // Both lambdas share ownership of the transformer, so it lives as long as the field keeps
    // either of them. The first turns typed text into a value, the second a value into the text
    // shown.
    const auto transformer = std::make_shared<ZRIBANTransformer>();
    m_ibanField->setTransformer(ZRTextFieldTransformer {
        [transformer](const QString& text) { return transformer->reverseTransformedValue(text); },
        [transformer](const QVariant& value) { return transformer->transformedValue(value).toString(); } });
    label->setBuddy(m_ibanField);
    connect(m_ibanField, &QLineEdit::editingFinished, this, &ZRInfoBank::storeIban);
    layout->addWidget(label);
    layout->addWidget(m_ibanField);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    m_button = new QPushButton(QStringLiteral("Pay"), view);
    m_button->setObjectName(QStringLiteral("payButton"));
    m_button->setIconSize(QSize(20, 20));
    connect(m_button, &QPushButton::clicked, this, &ZRInfoBank::doPayment);
    row->addWidget(m_button, 1);
    m_dropdownView = new QWidget(view);
    auto* dropdown = new QHBoxLayout(m_dropdownView);
    dropdown->setContentsMargins(0, 0, 0, 0);
    m_menuButton = new ZRMenuBaseButton(QStringLiteral("▾"), m_dropdownView);
    m_menuButton->setObjectName(QStringLiteral("paymentMethodButton"));
    m_menuButton->setToolTip(QStringLiteral("Payment method"));
    // An arrow beside the pay button, not a second button as wide.
    m_menuButton->setFixedWidth(32);
    dropdown->addWidget(m_menuButton);
    row->addWidget(m_dropdownView);
    auto* help = new QToolButton(view);
    help->setObjectName(QStringLiteral("bankingHelpButton"));
    help->setText(QStringLiteral("?"));
    help->setToolTip(QStringLiteral("Banking Help"));
    connect(help, &QToolButton::clicked, this, &ZRInfoBank::doShowBankingHelp);
    help->setVisible(zrHelpPageUrl(QStringLiteral("banking")).has_value());
    row->addWidget(help);
    layout->addLayout(row);

    // Child of the menu button, so it goes with the view. One connection on the menu serves every
    // item, which is why updateButtons() can replace the items without connecting them again.
    m_menu = new QMenu(m_menuButton);
    connect(m_menu, &QMenu::triggered, this, &ZRInfoBank::handleChange);
    m_popover = new ZRPaymentQRPopover(view);
    showIban();
    updateButtons();
    return view;
}

// The order matters: pending text is stored while document() still answers the old document, then
// the old observers go, and only then is the object replaced. Observers for the new document come
// last because they capture its pointer.
void ZRInfoBank::setRepresentedObject(const QVariant& object)
{
    // An IBAN still being typed belongs to the document it was typed for.
    if (m_ibanField && m_ibanField->isModified())
        storeIban();
    // Text that storeIban() rejected is still marked as modified. Without this reset showIban()
    // would keep it and show it under the next document.
    if (m_ibanField)
        m_ibanField->setModified(false);
    if (representedObject().isValid())
        removeObservers();
    ZRViewController::setRepresentedObject(object);
    if (document())
        addObservers();
    showIban();
}

void ZRInfoBank::addObservers()
{
    // A notice without an object pays with no reason, while one with an object pays with that
    // object's text. The callback captures this, so the token must be reset before the panel goes.
    m_paymentNotice = QVNotificationCenter::defaultCenter().addObserver(
        NOTIFICATION_shouldPerformPayment(), [this](const QVNotification& notice) {
            paymentWithReason(
                notice.object.isValid() ? std::optional<QString>(notice.object.toString()) : std::nullopt);
        });
    DocumentSchema* shown = document();
    // The contact is looked up at each change, not once here, so after the document gets another
    // contact it is the new one's IBAN that is followed.
    m_changes = zrObserveContext(this, shown, [this, shown](const ChangeSet& changes) {
        // The IBAN paid to follows the document's IBAN, its contact, and that contact's IBAN.
        if (zrChangesTouch(changes, shown, { QStringLiteral("iban"), QStringLiteral("contact") })
            || zrChangesTouch(changes, qvContact(*shown), { QStringLiteral("iban") }))
            showIban();
    });
    updateButtons();
}

// Can be called twice in a row, as happens when the destructor runs after the document was
// cleared: resetting an empty token and disconnecting a dead connection do nothing.
void ZRInfoBank::removeObservers()
{
    m_paymentNotice.reset();
    disconnect(m_changes);
}

// The field's text is the document's own IBAN, and the placeholder is the one actually paid to.
// With an empty document IBAN and a contact that has one, the field is empty and the contact's
// IBAN shows through as placeholder.
void ZRInfoBank::showIban()
{
    if (!m_ibanField)
        return;
    const DocumentSchema* shown = document();
    // Text the user is typing stays until the edit ends.
    if (!m_ibanField->isModified() || !shown)
        m_ibanField->setText(shown ? shown->iban() : QString());
    m_ibanField->setEnabled(shown != nullptr);
    const QString paidTo = iban();
    // Set even while the user is typing, since the placeholder does not disturb the text.
    setDynamicPlaceholderString(m_ibanField, paidTo.isEmpty() ? lc(QStringLiteral("IBAN")) : paidTo);
}

// Runs when editing ends and when the document is about to change. Invalid text is not stored and
// stays in the field marked as modified, so a change of the document does not overwrite it and the
// user can correct it.
void ZRInfoBank::storeIban()
{
    DocumentSchema* shown = document();
    if (!shown || !m_ibanField || !m_ibanField->isValidObject(m_ibanField->text()))
        return;
    const QString typed = ZRIBANTransformer::normalized(m_ibanField->text());
    // Cleared before setIban(), because the change observer may call showIban(), which leaves
    // modified text alone and would not show the stored form.
    m_ibanField->setModified(false);
    if (typed == shown->iban() || (typed.isEmpty() && shown->iban().isEmpty()))
        return;
    // Empty text clears the document's IBAN, after which the contact's is paid to.
    shown->setIban(typed.isEmpty() ? QString() : typed);
    qvSaveAndHandleError(shown->context());
    showIban();
}

// Runs when the view is built, when a document is set and after a method is chosen. Before the
// view exists it does nothing, so loadView() must call it once the button and the menu are made.
void ZRInfoBank::updateButtons()
{
    if (!m_menu || !m_button)
        return;
    showIban();
    // The item that chose a method may still be in its triggered signal: it goes later.
    for (QAction* old : m_menu->actions()) {
        m_menu->removeAction(old);
        old->deleteLater();
    }
    const QStringList methods = zrPaymentMethodIds(m_apps->installed());
    // Read before the items are built, so the old choice can be looked for among the methods
    // offered now.
    const QString stored = QSettings().value(payAppKey()).toString();
    QList<QAction*> items;
    for (const QString& id : methods) {
        QAction* item = nullptr;
        if (id == QLatin1String(kPaymentMethodSepa)) {
            item = m_menu->addAction(zrIcon(QStringLiteral("payment-sepa")), lc(QStringLiteral("SEPA")));
        } else if (id == QLatin1String(kPaymentMethodSepaQR)) {
            item = m_menu->addAction(zrIcon(QStringLiteral("payment-qr")), lc(QStringLiteral("SEPA QR Code")));
        } else if (const std::optional<ZRBankingApp> app = m_apps->app(id)) {
            item = m_menu->addAction(appIcon(app->icon), app->title);
        }
        // An id that is neither of the SEPA methods nor a known application gets no item, so it
        // can't become the chosen method either.
        if (!item)
            continue;
        item->setData(id);
        items.append(item);
    }
    QAction* chosen = nullptr;
    for (QAction* item : items)
        if (methodIdOf(item) == stored)
            chosen = item;
    // With no items at all, chosen stays null: the stored id is kept and the button loses its icon
    // and tooltip.
    if (!chosen && !items.isEmpty()) {
        // Nothing chosen yet, or an application that has gone: the first method takes over.
        chosen = items.first();
        QSettings settings;
        settings.setValue(payAppKey(), methodIdOf(chosen));
        settings.sync();
    }
    m_button->setIcon(chosen ? chosen->icon() : QIcon());
    m_button->setToolTip(chosen ? chosen->text() : QString());
    // One method needs no choice, so the arrow appears from two items on. The flag is kept apart
    // from the widget's state, because a widget in a window not yet shown does not count as
    // visible.
    m_hasMenu = items.size() >= 2;
    m_dropdownView->setHidden(!m_hasMenu);
    m_menuButton->setPopupMenu(m_hasMenu ? m_menu.data() : nullptr);
}

void ZRInfoBank::doPayment()
{
    const DocumentSchema* shown = document();
    SettingsSchema* shared = shown && library() ? library()->settingsShare() : nullptr;
    paymentWithReason(shown ? zrPaymentTemplateReason(*shown, shared) : QString());
}

// The id is taken from the item before updateButtons() removes that item from the menu. The choice
// must be stored first, since both updateButtons() and doPayment() read it back from the settings.
void ZRInfoBank::handleChange(QAction* item)
{
    QSettings settings;
    const QString id = methodIdOf(item);
    if (id.isEmpty())
        settings.remove(payAppKey());
    else
        settings.setValue(payAppKey(), id);
    settings.sync();
    updateButtons();
    doPayment();
}

void ZRInfoBank::doShowBankingHelp()
{
    if (const std::optional<QUrl> url = zrHelpPageUrl(QStringLiteral("banking")))
        qvOpenUrl(*url);
}

// Common path of the button, the menu and the notice. The method is read from the settings at each
// payment, so a choice made in another panel counts here too.
void ZRInfoBank::paymentWithReason(const std::optional<QString>& reason)
{
    ZIM_ASSERT_MAIN();
    DocumentSchema* shown = document();
    if (!shown)
        return;
    // A missing reason stays missing and does not become an empty text.
    const std::optional<QString> normalized = reason ? normalizeReason(*reason) : std::nullopt;
    const QString method = QSettings().value(payAppKey()).toString();
    const std::optional<ZRPaymentMethodKind> kind = zrPaymentMethodKind(method);
    // An empty or unknown method id leads to the help page, not to an alert.
    if (!kind) {
        doShowBankingHelp();
        return;
    }
    log().info(QStringLiteral("#bank Payment of %1 by %2").arg(shown->uid(), method));
    switch (*kind) {
    case ZRPaymentMethodKind::sepaFile:
        paymentWithSEPA(*shown, normalized);
        break;
    case ZRPaymentMethodKind::sepaQR:
        paymentWithSEPACode(*shown, normalized);
        break;
    case ZRPaymentMethodKind::iFinance:
        paymentViaURL(*shown, normalized, true, method);
        break;
    case ZRPaymentMethodKind::bankURL:
        paymentViaURL(*shown, normalized, false, method);
        break;
    }
}

// True means the payment must stop, so callers return at once on it. The alert is modal, and the
// call comes back only after the user has answered. The parameter is the number of a
// ZRPaymentRefusal, which keeps that enum out of the header.
bool ZRInfoBank::refuse(int refusal)
{
    const auto why = ZRPaymentRefusal(refusal);
    if (why == ZRPaymentRefusal::none)
        return false;
    log().info(QStringLiteral("#bank Payment refused (%1)").arg(refusal));
    const RefusalText text = refusalText(why);
    auto alert
        = ZRAlert::alertWithTitle(lc(QString::fromLatin1(text.title)), lc(QString::fromLatin1(text.text)), false);
    if (why == ZRPaymentRefusal::debtorSetup)
        alert->setButtonTitle(lc(QStringLiteral("Open settings")));
    QWidget* window = m_button ? m_button->window() : nullptr;
    const int answer = alert->runModalSheetForWindow(window);
    // The debtor's name and IBAN are entered on the library settings page.
    if (why == ZRPaymentRefusal::debtorSetup && answer == ZRAlert::firstButtonReturn)
        if (ZRActionTargetRegistry* registry = zrActionTargetRegistry(window))
            if (QObject* target = registry->supplementalTargetForAction("showLibrarySettings"))
                QMetaObject::invokeMethod(target, "showLibrarySettings", Qt::QueuedConnection);
    return true;
}

// The only one of the three ways that reads the library's shared settings, which hold the paying
// account's name and IBAN. The others pass null there.
void ZRInfoBank::paymentWithSEPA(DocumentSchema& document, const std::optional<QString>& reason)
{
    const SettingsSchema* shared = library() ? library()->settingsShare() : nullptr;
    const ZRPaymentFacts facts = zrPaymentFacts(document, shared, reason);
    if (refuse(int(zrPaymentRefusal(facts, ZRPaymentMethodKind::sepaFile))))
        return;
    const std::optional<QString> xml = zrSepaXml(facts, QDateTime::currentDateTime());
    if (!xml)
        return;
    const QByteArray bytes = xml->toUtf8();
    log().info(QStringLiteral("#bank SEPA file made, %1 bytes").arg(bytes.size()));
    // A second payment replaces a dialog that is still open. The pointer is a QPointer and turns
    // null by itself when a closed dialog deletes itself.
    if (m_saveDialog)
        m_saveDialog->deleteLater();
    // Falls back to the home directory when the documents folder is unknown or does not exist.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    m_saveDialog = new QFileDialog(m_button ? m_button->window() : nullptr);
    m_saveDialog->setObjectName(QStringLiteral("sepaSaveDialog"));
    m_saveDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    m_saveDialog->setFileMode(QFileDialog::AnyFile);
    m_saveDialog->setNameFilter(lc(QStringLiteral("XML files")) + QStringLiteral(" (*.xml)"));
    m_saveDialog->setDefaultSuffix(QStringLiteral("xml"));
    m_saveDialog->setDirectory(folder);
    m_saveDialog->selectFile(lc(QStringLiteral("sepa")) + QStringLiteral(".xml"));
    m_saveDialog->setWindowModality(Qt::WindowModal);
    // The bytes are captured by value, so the file holds the payment as it was when the dialog
    // opened, even if the document is edited meanwhile.
    connect(m_saveDialog, &QFileDialog::fileSelected, this, [this, bytes](const QString& path) {
        if (!path.isEmpty())
            writeSepaFile(path, bytes);
    });
    m_saveDialog->open();
}

void ZRInfoBank::writeSepaFile(const QString& path, const QByteArray& xml)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If a step
    // fails, an existing file at the path keeps its content.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(xml) == xml.size() && file.commit()) {
        log().info(QStringLiteral("#bank SEPA file written, %1 bytes").arg(xml.size()));
        return;
    }
    // Read before the alert, while the file object still holds the error of the step that failed.
    // The user sees this text; the log gets the size alone.
    const QString reason = file.errorString();
    log().warn(QStringLiteral("#bank SEPA file not written (%1 bytes)").arg(xml.size()));
    ZRAlert::alertWithTitle(lc(QStringLiteral("The SEPA file could not be saved")), reason, false)
        ->runModalSheetForWindow(m_button ? m_button->window() : nullptr);
}

void ZRInfoBank::paymentWithSEPACode(DocumentSchema& document, const std::optional<QString>& reason)
{
    // Cleared first, so that after a refusal or a failed encoding image() answers null and not the
    // code of an earlier payment.
    m_image = QImage();
    const ZRPaymentFacts facts = zrPaymentFacts(document, nullptr, reason);
    if (refuse(int(zrPaymentRefusal(facts, ZRPaymentMethodKind::sepaQR))))
        return;
    const QByteArray payload = zrEpcQrPayload(facts).toUtf8();
    // The encoder gives nothing when it can't make a code of the payload; the popover is then left
    // as it was.
    const std::optional<ZRQrModules> modules = zrEncodeQr(payload);
    if (!modules) {
        log().warn(QStringLiteral("#bank No QR code for %1 bytes").arg(payload.size()));
        return;
    }
    m_image = zrQrImage(*modules);
    if (m_popover) {
        m_popover->setImage(m_image);
        m_popover->showBeside(m_button);
    }
}

// The flag iFinance picks both the rules the facts are checked against and the form of the URL, so
// the two always match. The bundleId is used for the log alone.
void ZRInfoBank::paymentViaURL(
    DocumentSchema& document, const std::optional<QString>& reason, bool iFinance, const QString& bundleId)
{
    const ZRPaymentFacts facts = zrPaymentFacts(document, nullptr, reason);
    if (refuse(int(zrPaymentRefusal(facts, iFinance ? ZRPaymentMethodKind::iFinance : ZRPaymentMethodKind::bankURL))))
        return;
    const std::optional<QString> url = iFinance ? zrIFinanceTransferUrl(facts) : zrBankSinglePaymentUrl(facts);
    if (!url)
        return;
    log().info(QStringLiteral("#bank Starting a payment request with %1").arg(bundleId));
    // Strict mode takes the URL as already encoded and repairs nothing; a malformed one becomes
    // invalid and is not opened. Success means that the desktop accepted the request, not that a
    // payment was made.
    if (!QDesktopServices::openUrl(QUrl(*url, QUrl::StrictMode)))
        log().warn(QStringLiteral("#bank The desktop did not open the payment request for %1").arg(bundleId));
}

void zrRegisterBankPanel(ZRInspectorPanelFactory& factory)
{
    // The maker holds a share of the list and each panel gets another, so it outlives this
    // function and lasts until the last of them is gone.
    auto apps = std::make_shared<ZRBankingApps>();
    factory.registerPanel(QStringLiteral("ZRInfoBank"),
        [apps](ZRQuorvelLibrary* library) { return ZRViewController::create<ZRInfoBank>(library, apps); });
}
