/*
 * Moves a document's title between the model and one line edit. Loading the view or setting the
 * represented object fills the field; the end of an edit writes it back and saves the document's
 * context. Both directions look the document up afresh from the represented object.
 */
#include "ui/inspector/info_title.h"

#include "browse/detail_values.h"
#include "model/context_helpers.h"
#include "ui/toolkit/document_variant.h"
#include "ui/toolkit/text_field.h"
#include "ui/toolkit/view.h"

#include <QLabel>
#include <QVBoxLayout>

QWidget* ZRInfoTitle::loadView()
{
    auto* view = new ZRView;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);
    auto* label = new QLabel(QStringLiteral("Title"), view);
    m_field = new ZRTextField(view);
    m_field->setObjectName(QStringLiteral("titleField"));
    m_field->setProperty("tag", kTitleFieldTag);
    m_field->setProperty(kZRObservedKeyPathProperty, QStringLiteral("representedObject.title"));
    label->setBuddy(m_field);
    layout->addWidget(label);
    layout->addWidget(m_field);
    connect(m_field, &QLineEdit::editingFinished, this, &ZRInfoTitle::storeTitle);
    showTitle();
    return view;
}

void ZRInfoTitle::setRepresentedObject(const QVariant& object)
{
    ZRViewController::setRepresentedObject(object);
    showTitle();
}

void ZRInfoTitle::showTitle()
{
    // The object may be set before the view exists; loadView() then fills the field itself.
    if (!m_field)
        return;
    DocumentSchema* document = zrDocumentOf(representedObject());
    m_field->setText(document ? document->title() : QString());
    m_field->setEnabled(document != nullptr);
}

void ZRInfoTitle::storeTitle()
{
    DocumentSchema* document = zrDocumentOf(representedObject());
    if (!document || !m_field)
        return;
    const QString title = m_field->text().trimmed();
    // Return in an unchanged field also ends an edit, and this keeps it from saving.
    if (title == document->title())
        return;
    // A field of blanks is stored as a null string.
    document->setTitle(title.isEmpty() ? QString() : title);
    qvSaveAndHandleError(document->context());
}
