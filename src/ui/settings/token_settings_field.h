// Token fields: a template edited as chips inline with the literal text typed between them. A
// chip whose kind has options carries an arrow that opens a menu of them (Alt+Down opens it from
// the keyboard). Copy, paste and drag
// carry whole elements as "ZRTokenInfo" (the stored text form), so tokens keep their kind, key,
// title and option and literals stay literals. The field grows and shrinks with its content.
// The read-only palette offers tokens to drag into an editable field. GUI thread.
#pragma once

#include "settings/token.h"

#include <QHash>
#include <QTextEdit>

class QMenu;
class QMimeData;

/// The MIME type of template elements moving between token fields; its data is the stored text form
/// (UTF-8) of the array of elements.
QString zrTokenInfoMimeType();

class ZRTokenSettingsField : public QTextEdit {
    Q_OBJECT
public:
    explicit ZRTokenSettingsField(QWidget* parent = nullptr);
    ~ZRTokenSettingsField() override;

    /// The template shown: literals as typed (commas and all) and the field's tokens (shared, so a
    /// caller that keeps them sees option choices).
    ZRTemplate value() const;
    /// Shows a template; emits no edited(). The undo history starts afresh.
    void setValue(const ZRTemplate& elements);

    /// What option titles and previews take from the library (its counter and currency).
    void setLibraryInfo(const ZRTemplateLibraryInfo& info);
    const ZRTemplateLibraryInfo& libraryInfo() const { return m_libraryInfo; }

    /// The text a chip shows for the token: its display string here, its title in the palette.
    virtual QString chipText(const ZRToken& token) const;
    /// Whether the chip of the token has an arrow that opens its option menu.
    virtual bool chipHasMenu(const ZRToken& token) const;

    /// A new menu of the options of the element at `index` (owned by the caller): one checkable item
    /// per option in menu order, the token's option checked; choosing one sets it and emits edited(),
    /// also when it is the option already set. None for literals and tokens without a menu.
    QMenu* optionMenu(int index, QWidget* parent = nullptr);
    /// Selects the elements `first` to `first + count - 1`.
    void selectElements(int first, int count);
    /// The chip of the token at element `index`, and the arrow part of it, in viewport coordinates;
    /// empty for a literal.
    QRect chipRect(int index) const;
    QRect arrowRect(int index) const;
    /// What a copy or a drag of the selection carries: "ZRTokenInfo" with the selected elements.
    QMimeData* selectionMimeData() const;

Q_SIGNALS:
    /// The user changed the template: typing, deleting, pasting, dropping or choosing an option.
    void edited();

protected:
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class ZRTokenChipObject;
    struct Span {
        int start = 0;
        int end = 0;
        ZRTemplateElement element;
    };
    /// The elements between two document positions, with where each lies (a literal clipped to them).
    QList<Span> spans(int from, int to) const;
    QList<Span> allSpans() const;
    void insertElements(QTextCursor& cursor, const ZRTemplate& elements);
    ZRTokenPtr tokenForFormat(const QTextFormat& format) const;
    bool isSelected(int position) const;
    /// The element index of the chip the keyboard means; -1 when there is none.
    int chipAtCursor() const;
    void chooseOption(const ZRTokenPtr& token, const QString& id);
    void relayoutChips();
    void updateHeight();
    void contentChanged();

    QHash<int, ZRTokenPtr> m_tokens;
    int m_nextTokenId = 1;
    ZRTemplateLibraryInfo m_libraryInfo;
    bool m_quiet = false;
};

/// The palette: shows token titles only (never their options), offers no menus and cannot be edited;
/// a press on a chip selects it so it can be dragged at once.
class ZRTokenSettingsReadOnlyField : public ZRTokenSettingsField {
    Q_OBJECT
public:
    explicit ZRTokenSettingsReadOnlyField(QWidget* parent = nullptr);

    QString chipText(const ZRToken& token) const override;
    bool chipHasMenu(const ZRToken& token) const override;
};
