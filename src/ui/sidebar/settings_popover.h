// The small popup that edits the record behind a contact, category or tag row of the sidebar: its
// title, its comment and, for a contact, its IBAN; and that archives, unarchives or deletes it.
// The fields write into the record when they lose focus; an IBAN that fails its check is marked
// and not written. Closing the popup saves what it changed. GUI thread, with the record's context.
#pragma once

#include "store/object_id.h"

#include <QFrame>
#include <QPointer>

#include <functional>

class BaseSchema;
class ObjectContext;
class QPushButton;
class ZRTextEditorField;
class ZRTextField;

class ZRSettingsPopover : public QFrame {
    Q_OBJECT
public:
    /// Label column, field column and content width, in pixels.
    static constexpr int labelWidth = 80;
    static constexpr int fieldWidth = 320;
    static constexpr int contentWidth = labelWidth + 16 + fieldWidth;

    /// A small window (it closes on a click outside it or on Escape) for the record, which must be a contact, category
    /// or tag.
    ZRSettingsPopover(BaseSchema* record, QWidget* parent = nullptr);
    ~ZRSettingsPopover() override;

    /// Shows the popup with its left edge at `globalPoint`, vertically centred on it.
    void showBeside(const QPoint& globalPoint);

    /// Run by the archive, delete and OK buttons; by default it closes the popup.
    std::function<void()> closeAction;

    ZRTextField* titleField() const { return m_title; }
    /// None unless the record is a contact.
    ZRTextField* ibanField() const { return m_iban; }
    ZRTextEditorField* commentField() const { return m_comment; }
    QPushButton* archiveButton() const { return m_archive; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* okButton() const { return m_ok; }
    /// The IBAN field shows its text as one that fails the check.
    bool isIbanMarkedInvalid() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    BaseSchema* record() const;
    void commitTitle();
    void commitComment();
    void commitIban();
    void markIban();
    void doToggleArchive();
    void doDelete();

    QPointer<ObjectContext> m_moc;
    ObjectId m_id;
    ZRTextField* m_title = nullptr;
    ZRTextField* m_iban = nullptr;
    ZRTextEditorField* m_comment = nullptr;
    QPushButton* m_archive = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_deleted = false;
};
