// Which inspector panels a document gets, in their fixed order, and what the inspector's confirm
// button says and does. GUI thread, with the library's main context.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class DocumentSchema;
class SettingsSchema;
class ZRQuorvelLibrary;

/// The switches that choose the panels: the shared settings' "show" flags and the "Debug" default.
struct InspectorPanelFlags {
    bool showReference = false;
    bool showTitle = false;
    bool showTax = false;
    bool showContact = false;
    bool showCategory = false;
    bool showTag = false;
    bool showNotes = false;
    bool showPayment = false;
    bool showBank = false;
    bool debug = false;

    /// The flags of the shared settings record (all off without one) and `debug`.
    static InspectorPanelFlags from(const SettingsSchema* shared, bool debug);
};

/// The panel names for a document, top to bottom. A receipt (a document without a document type)
/// may get the amount, tax, payment and bank panels; a typed document never does.
QStringList inspectorPanelNames(bool isReceipt, const InspectorPanelFlags& flags);

/// The confirm button's title key for the held modifier: "Confirm and Paid" for a receipt while
/// Option is held, else "Confirm and Next"; none (the title stays) while payments are not shown.
std::optional<QString> confirmButtonTitleKey(bool showPayment, bool isReceipt, bool optionDown);

/// Confirms the documents in order: with `paid`, a document without a payment date gets its date
/// (the start of today without one); each becomes confirmed; while references are shown, each
/// without a reference gets the library's next reference number, which then advances. Does not
/// save.
void qvConfirmDocuments(ZRQuorvelLibrary& library, const QList<DocumentSchema*>& documents, bool paid);
