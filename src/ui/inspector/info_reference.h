// The inspector panel of the document's reference; an empty one shows the number that confirming
// will give the document.
#pragma once

#include "ui/toolkit/text_field.h"
#include "ui/toolkit/view_controller.h"

#include <QPointer>

class ZRInfoReference : public ZRViewController {
    Q_OBJECT
public:
    static constexpr int kReferenceFieldTag = 2;

    explicit ZRInfoReference(ZRQuorvelLibrary* library, QObject* parent = nullptr);
    ~ZRInfoReference() override;

    /// Shows the document's reference, and the library's next reference number as the placeholder.
    void setRepresentedObject(const QVariant& object) override;
    ZRTextField* textField() const { return m_field; }

protected:
    QWidget* loadView() override;

private:
    void showReference();
    void showPlaceholder();
    void storeReference();

    QPointer<ZRTextField> m_field;
    QMetaObject::Connection m_changes;
};
