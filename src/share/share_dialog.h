// The helper's window: a note and the items to hand over, with Cancel and Post.
#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

class ShareDialog : public QDialog {
    Q_OBJECT
public:
    /// Lists `itemNames` (one line each); Post accepts the dialog, Cancel rejects it.
    explicit ShareDialog(const QStringList& itemNames, QWidget* parent = nullptr);

    /// The note as typed (may be empty).
    QString note() const;
    void setNote(const QString& note);
    QPushButton* postButton() const { return m_post; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QPlainTextEdit* m_note = nullptr;
    QPushButton* m_post = nullptr;
    QPushButton* m_cancel = nullptr;
};
