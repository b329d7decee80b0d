/*
 * Edits a document's name as its reference, and hints in the empty field at the number the library
 * would give next. showReference fills the field from the document, and storeReference writes the
 * trimmed text back when editing finishes or another document is about to be shown. A context
 * observer refreshes the field when the name changes elsewhere, and the library's signal refreshes
 * only the placeholder.
 */
#include "ui/inspector/info_reference.h"

#include "browse/detail_values.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "ui/toolkit/document_variant.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/record_observer.h"
#include "ui/toolkit/view.h"

#include <QLabel>
#include <QVBoxLayout>

ZRInfoReference::ZRInfoReference(ZRQuorvelLibrary* library, QObject* parent)
    : ZRViewController(library, parent)
{
    // Confirming another document takes the number shown here.
    if (library)
        connect(library, &ZRQuorvelLibrary::nextReferenceNumberChanged, this, &ZRInfoReference::showPlaceholder);
}

ZRInfoReference::~ZRInfoReference()
{
    // The observer goes first, so that clearing the document below cannot lead to showReference in
    // a panel being destroyed.
    disconnect(m_changes);
    ZRViewController::setRepresentedObject(QVariant());
}

QWidget* ZRInfoReference::loadView()
{
    auto* view = new ZRView;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);
    auto* label = new QLabel(QStringLiteral("Reference"), view);
    m_field = new ZRTextField(view);
    m_field->setObjectName(QStringLiteral("referenceField"));
    m_field->setProperty("tag", kReferenceFieldTag);
    m_field->setProperty(kZRObservedKeyPathProperty, QStringLiteral("representedObject.name"));
    label->setBuddy(m_field);
    layout->addWidget(label);
    layout->addWidget(m_field);
    connect(m_field, &QLineEdit::editingFinished, this, &ZRInfoReference::storeReference);
    // Fills the new field for a document that was set before the view was loaded.
    showReference();
    return view;
}

void ZRInfoReference::setRepresentedObject(const QVariant& object)
{
    // A reference still being edited belongs to the document it was typed for.
    if (m_field && m_field->isModified())
        storeReference();
    // The old document's observer must go before m_changes is overwritten, or it would keep
    // calling with the old document pointer.
    disconnect(m_changes);
    ZRViewController::setRepresentedObject(object);
    DocumentSchema* document = zrDocumentOf(representedObject());
    m_changes = zrObserveContext(this, document, [this, document](const ChangeSet& changes) {
        if (zrChangesTouch(changes, document, { QStringLiteral("name") }))
            showReference();
    });
    showReference();
}

void ZRInfoReference::showReference()
{
    if (!m_field)
        return;
    DocumentSchema* document = zrDocumentOf(representedObject());
    // setText also clears the line edit's modified flag, so setRepresentedObject stores only text
    // the user has typed since the last refresh.
    m_field->setText(document ? document->name() : QString());
    m_field->setEnabled(document != nullptr);
    showPlaceholder();
}

void ZRInfoReference::showPlaceholder()
{
    ZRQuorvelLibrary* lib = zrDocumentOf(representedObject()) ? library() : nullptr;
    if (!m_field || !lib)
        return;
    // With 42 as the next number the untranslated pattern reads "42 (will be set on confirm)".
    // QLineEdit shows it only while the field is empty.
    setDynamicPlaceholderString(
        m_field, localizedFormat(QStringLiteral("%@ (will be set on confirm)"), { lib->nextReferenceNumber() }));
}

void ZRInfoReference::storeReference()
{
    DocumentSchema* document = zrDocumentOf(representedObject());
    if (!document || !m_field)
        return;
    const QString reference = m_field->text().trimmed();
    // Surrounding spaces do not count as a change: " A-7 " over a stored "A-7" saves nothing.
    if (reference == document->name())
        return;
    document->setName(reference.isEmpty() ? QString() : reference);
    qvSaveAndHandleError(document->context());
}
