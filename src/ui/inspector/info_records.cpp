/*
 * Binds one labelled combo box to a document's contact or category. The base panel builds the box
 * and ties it to the record and the library's list; the two subclasses supply that list and turn
 * the final text into a change of the document. The view and the document may arrive in either
 * order, and the binding is made once both are there.
 */
#include "ui/inspector/info_records.h"

#include "browse/detail_values.h"
#include "browse/record_picker.h"
#include "library/quorvel_library.h"
#include "ui/toolkit/document_variant.h"
#include "ui/toolkit/view.h"

#include <QLabel>
#include <QVBoxLayout>

ZRInfoRecordPanel::ZRInfoRecordPanel(ZRQuorvelLibrary* library, QString label, QString keyPath, int tag)
    : ZRViewController(library)
    , m_label(std::move(label))
    , m_keyPath(std::move(keyPath))
    , m_tag(tag)
{
}

ZRInfoRecordPanel::~ZRInfoRecordPanel()
{
    // The subclass's action is gone by now; owners end the edit by clearing the document first.
    if (m_comboBox)
        m_comboBox->setAction([](ZRComboBox*) {});
    removeObservers();
    ZRViewController::setRepresentedObject(QVariant());
}

QWidget* ZRInfoRecordPanel::loadView()
{
    auto* view = new ZRView;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);
    auto* label = new QLabel(m_label, view);
    m_comboBox = new ZRComboBox(view);
    m_comboBox->setObjectName(m_keyPath + QStringLiteral("ComboBox"));
    // A long contact or category name must not widen the inspector: the box takes the width its
    // pane gives it, and the list shows the names in full.
    m_comboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_comboBox->setMinimumContentsLength(8);
    m_comboBox->setProperty("tag", m_tag);
    m_comboBox->setProperty(kZRObservedKeyPathProperty, QStringLiteral("representedObject.") + m_keyPath);
    m_comboBox->setAction([this](ZRComboBox* sender) { doSetValue(sender); });
    label->setBuddy(m_comboBox);
    layout->addWidget(label);
    layout->addWidget(m_comboBox);
    // A document set before the view existed found no box to bind in addObservers, so the binding
    // is made up for here.
    if (document())
        addObservers();
    return view;
}

DocumentSchema* ZRInfoRecordPanel::document() const { return zrDocumentOf(representedObject()); }

void ZRInfoRecordPanel::setRepresentedObject(const QVariant& object)
{
    // Unbinds while the old document is still the represented one, so an action the box runs at
    // this moment reaches the document its text was typed for.
    if (document())
        removeObservers();
    ZRViewController::setRepresentedObject(object);
    if (document())
        addObservers();
    if (m_comboBox)
        m_comboBox->setEnabled(document() != nullptr);
}

void ZRInfoRecordPanel::addObservers()
{
    if (!m_comboBox)
        return;
    // The list is in place before the record is bound; removeObservers undoes the two in the
    // reverse order.
    m_comboBox->setArrayController(arrayController());
    m_comboBox->setRepresentedObject(document(), m_keyPath);
}

void ZRInfoRecordPanel::removeObservers()
{
    if (!m_comboBox)
        return;
    m_comboBox->setRepresentedObject(nullptr, QString());
    m_comboBox->setArrayController(nullptr);
}

ZRInfoContact::ZRInfoContact(ZRQuorvelLibrary* library, QObject* parent)
    : ZRInfoRecordPanel(library, QStringLiteral("Contact"), QStringLiteral("qvContact"), kContactFieldTag)
{
    // The base constructor takes no parent, so ownership is settled here.
    setParent(parent);
}

ObjectArrayModel* ZRInfoContact::arrayController() { return library() ? library()->sendersArrayController() : nullptr; }

void ZRInfoContact::doSetValue(ZRComboBox* sender)
{
    // The text goes on as typed, blank included; what a blank one means is decided in
    // zrInfoContactSetValue. Without a document the action does nothing.
    if (DocumentSchema* shown = document(); shown && sender)
        zrInfoContactSetValue(*shown, sender->currentText());
}

ZRInfoCategory::ZRInfoCategory(ZRQuorvelLibrary* library, QObject* parent)
    : ZRInfoRecordPanel(library, QStringLiteral("Category"), QStringLiteral("qvCategory"), kCategoryFieldTag)
{
    setParent(parent);
}

ObjectArrayModel* ZRInfoCategory::arrayController()
{
    return library() ? library()->categoriesArrayController() : nullptr;
}

void ZRInfoCategory::doSetValue(ZRComboBox* sender)
{
    // Same path as for the contact, but through zrInfoCategorySetValue, which has its own rule for
    // a blank text.
    if (DocumentSchema* shown = document(); shown && sender)
        zrInfoCategorySetValue(*shown, sender->currentText());
}
