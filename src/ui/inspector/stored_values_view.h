// The inspector panel that shows the document's stored values as JSON, for support (only while the
// "Debug" default is on).
#pragma once

#include "ui/toolkit/view_controller.h"

#include <QPointer>

class QPlainTextEdit;

class ZRInfoDebug : public ZRViewController {
    Q_OBJECT
public:
    explicit ZRInfoDebug(ZRQuorvelLibrary* library, QObject* parent = nullptr);
    ~ZRInfoDebug() override;

    void setRepresentedObject(const QVariant& object) override;
    /// The JSON text of the document's values; empty without a document.
    QString info() const;
    QPlainTextEdit* textView() const { return m_text; }

protected:
    QWidget* loadView() override;

private:
    void showInfo();

    QPointer<QPlainTextEdit> m_text;
    QMetaObject::Connection m_changes;
};
