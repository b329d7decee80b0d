// The inspector panel that edits the document's title.
#pragma once

#include "ui/toolkit/text_field.h"
#include "ui/toolkit/view_controller.h"

#include <QPointer>

class ZRInfoTitle : public ZRViewController {
    Q_OBJECT
public:
    /// Focus tag of the title field, so that the same field keeps the focus across documents.
    static constexpr int kTitleFieldTag = 3;

    using ZRViewController::ZRViewController;

    /// Shows the document's title (an empty field for none).
    void setRepresentedObject(const QVariant& object) override;
    ZRTextField* textField() const { return m_field; }

protected:
    QWidget* loadView() override;

private:
    void showTitle();
    void storeTitle();

    QPointer<ZRTextField> m_field;
};
