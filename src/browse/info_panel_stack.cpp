/*
 * Turns the shared settings into panel switches, the switches into an ordered list of panel names,
 * and carries out the confirm button's edit on a list of documents. The lookups write nothing,
 * while confirming changes the documents and the library's reference counter. Confirming reads the
 * settings from the library itself, not from the switches.
 */
#include "browse/info_panel_stack.h"

#include "library/quorvel_library.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "zimkit/date.h"

InspectorPanelFlags InspectorPanelFlags::from(const SettingsSchema* shared, bool debug)
{
    InspectorPanelFlags flags;
    flags.debug = debug;
    // The debug switch is set before this exit, so the debug panel can still appear without a
    // settings record.
    if (!shared)
        return flags;
    flags.showReference = shared->sShowReference();
    flags.showTitle = shared->sShowTitle();
    flags.showTax = shared->sShowTax();
    flags.showContact = shared->sShowContact();
    flags.showCategory = shared->sShowCategory();
    flags.showTag = shared->sShowTag();
    flags.showNotes = shared->sShowNotes();
    flags.showPayment = shared->sShowPayment();
    flags.showBank = shared->sShowBank();
    return flags;
}

QStringList inspectorPanelNames(bool isReceipt, const InspectorPanelFlags& flags)
{
    // Row order is display order: the loop below only filters, so moving a row moves its panel.
    const struct {
        const char* name;
        bool shown;
    } panels[] = {
        { "ZRInfoInOutDoc", true },
        { "ZRInfoReference", flags.showReference },
        { "ZRInfoTitle", flags.showTitle },
        { "ZRInfoDate", true },
        { "ZRInfoGross", isReceipt },
        { "ZRInfoTaxValues", flags.showTax && isReceipt },
        { "ZRInfoContact", flags.showContact },
        { "ZRInfoCategory", flags.showCategory },
        { "ZRInfoTags", flags.showTag },
        { "ZRInfoNotes", flags.showNotes },
        { "ZRInfoPayment", flags.showPayment && isReceipt },
        { "ZRInfoBank", flags.showBank && isReceipt },
        { "ZRInfoDebug", flags.debug },
    };
    QStringList names;
    for (const auto& panel : panels)
        if (panel.shown)
            names.append(QString::fromLatin1(panel.name));
    return names;
}

std::optional<QString> confirmButtonTitleKey(bool showPayment, bool isReceipt, bool optionDown)
{
    if (!showPayment)
        return std::nullopt;
    return isReceipt && optionDown ? QStringLiteral("Confirm and Paid") : QStringLiteral("Confirm and Next");
}

void qvConfirmDocuments(ZRQuorvelLibrary& library, const QList<DocumentSchema*>& documents, bool paid)
{
    SettingsSchema* shared = library.settingsShare();
    const bool showReference = shared && shared->sShowReference();
    for (DocumentSchema* document : documents) {
        if (!document)
            continue;
        // A payment date already present is kept, so confirming as paid twice does not move it.
        if (paid && !document->paymentDate().isValid())
            document->setPaymentDate(
                document->date().isValid() ? document->date() : dayStart(QDateTime::currentDateTime()));
        document->setConfirmed(true);
        // The number is taken and advanced inside the loop, so two unnamed documents in one call
        // get successive numbers. A document that already has a name uses none up.
        if (showReference && document->name().isEmpty()) {
            document->setName(library.nextReferenceNumber());
            library.updateNextReferenceNumber();
        }
    }
}
