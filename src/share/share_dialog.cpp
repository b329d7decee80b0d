/*
 * Builds a modal form with an editable note above a read-only list of item names. The button box
 * turns its two buttons into the dialog's accepted or rejected result, and the caller reads the
 * note after that. Child widgets belong to the dialog through Qt's parent links, so the stored
 * pointers stay valid as long as it lives.
 */
#include "share/share_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ShareDialog::ShareDialog(const QStringList& itemNames, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("shareDialog"));
    setWindowTitle(QStringLiteral("Quorvel Space"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Note for the imported documents:"), this));
    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(QStringLiteral("note"));
    // Tab moves on to the next widget instead of typing a tab into the note, so the buttons can be
    // reached by keyboard.
    m_note->setTabChangesFocus(true);
    layout->addWidget(m_note, 1);
    layout->addWidget(new QLabel(QStringLiteral("Items:"), this));
    auto* items = new QListWidget(this);
    items->setObjectName(QStringLiteral("items"));
    items->addItems(itemNames);
    // The list is for information, so its rows cannot be selected.
    items->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(items, 1);
    auto* buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_post = buttons->addButton(QStringLiteral("Post"), QDialogButtonBox::AcceptRole);
    m_post->setObjectName(QStringLiteral("postButton"));
    // Enter presses Post unless the focused widget uses the key itself, as the note does for a new
    // line.
    m_post->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(460, 340);
}

QString ShareDialog::note() const { return m_note->toPlainText(); }

void ShareDialog::setNote(const QString& note) { m_note->setPlainText(note); }
