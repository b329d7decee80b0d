// Draws a sidebar row: section headers as small bold captions, other rows with their icon, the
// title (dimmed for archived records, white on the selected row) and the document count in a
// rounded badge at the right edge. While the mouse is over a contact, category or tag row, a
// settings button takes the badge's place. Edits a row's title in place.
#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

class ZRTreeCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    /// Where the title of a row is drawn in `cell` (the row's full width): from 23 to 46 before
    /// the right edge with a badge, 16 before it without.
    static QRect titleRect(const QRect& cell, bool hasBadge);
    /// Where the badge of a row is drawn, sized for `text` in the font.
    static QRect badgeRect(const QRect& cell, const QString& text, const QFont& font);
    /// Where the settings button of a hovered row is drawn and takes clicks.
    static QRect actionButtonRect(const QRect& cell);
    /// Whether the row offers the settings button: a contact, category or tag with its record.
    static bool hasActionButton(const QModelIndex& index);

    /// A title editor is open.
    bool isEditing() const { return !m_editor.isNull(); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    /// Fills a new editor only: the views refill open editors on every repaint of their rows (the
    /// badge passes), which would drop what the user typed.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(
        QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    /// The settings button of the row was clicked.
    void actionButtonClicked(const QModelIndex& index);
    /// The title editor is gone (its text committed or dropped).
    void editorClosed();

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

private:
    mutable QPointer<QWidget> m_editor;
    mutable QPointer<QWidget> m_filledEditor;
};
