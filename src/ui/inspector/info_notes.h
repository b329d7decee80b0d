// The inspector panel of the document's notes: a text view that grows the panel with its text.
#pragma once

#include "ui/toolkit/text_field.h"
#include "ui/toolkit/view_controller.h"

#include <QPointer>

/// The notes text: leaving it stores the text; the panel's height follows the laid-out text.
class ZRInfoNotesTextView : public ZRTextView {
    Q_OBJECT
public:
    explicit ZRInfoNotesTextView(QWidget* parent = nullptr);

    /// The panel whose height follows the text.
    void setPanelView(QWidget* panel) { m_panel = panel; }
    /// The height of the laid-out text.
    double usedHeight() const;
    /// Gives the panel the height for the text.
    void updateHeightAccordingToContent();

Q_SIGNALS:
    /// Focus left the view.
    void didEndEditing();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPointer<QWidget> m_panel;
};

class ZRInfoNotes : public ZRViewController {
    Q_OBJECT
public:
    static constexpr int kNotesTag = 200;

    explicit ZRInfoNotes(ZRQuorvelLibrary* library, QObject* parent = nullptr);
    ~ZRInfoNotes() override;

    void setRepresentedObject(const QVariant& object) override;
    ZRInfoNotesTextView* textView() const { return m_textView; }

protected:
    QWidget* loadView() override;

private:
    void showNotes();
    void storeNotes();

    QPointer<ZRInfoNotesTextView> m_textView;
    QMetaObject::Connection m_changes;
};
