/*
 * Edits a template as a text document in which a token is one object character and the rest is
 * plain text. The document holds only an id for a token; the token itself is in m_tokens, filled
 * by insertElements and read by tokenForFormat. Going the other way, spans splits the document
 * into elements with their positions, on which value, copying, hit testing and the option menus
 * build. Changes leave as the edited signal, while m_quiet silences those the field makes itself.
 * The read-only variant at the end shows token titles and has no option menus.
 */
#include "ui/settings/token_settings_field.h"

#include "settings/template_storage.h"
#include "ui/settings/token_chip_object.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace {

bool isTokenFormat(const QTextFormat& format) { return format.objectType() == kTokenObjectType; }

} // namespace

// Written by createMimeDataFromSelection for copies and drags, and preferred over plain text by
// insertFromMimeData.
QString zrTokenInfoMimeType() { return QStringLiteral("ZRTokenInfo"); }

ZRTokenSettingsField::ZRTokenSettingsField(QWidget* parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    // Tab moves the focus on instead of entering a tab character into the template.
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No scroll bar is needed, as updateHeight fits the field to its text.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Registered before there is any content, so that the layout can size the first token
    // character inserted. The field is the handler's parent and deletes it.
    document()->documentLayout()->registerHandler(kTokenObjectType, new ZRTokenChipObject(this));
    // Also covers a change of width, which wraps the text anew and so changes the document's
    // height.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        &ZRTokenSettingsField::updateHeight);
    connect(this, &QTextEdit::textChanged, this, &ZRTokenSettingsField::contentChanged);
    // Text typed next to a chip would take the chip's format; typed text is always plain.
    // (With a selection that would turn the selected chips into text, so only for a bare cursor.)
    connect(this, &QTextEdit::currentCharFormatChanged, this, [this](const QTextCharFormat& format) {
        if (isTokenFormat(format) && !textCursor().hasSelection())
            setCurrentCharFormat(QTextCharFormat());
    });
    // Chips draw themselves selected or not.
    connect(this, &QTextEdit::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    updateHeight();
}

ZRTokenSettingsField::~ZRTokenSettingsField() = default;

QList<ZRTokenSettingsField::Span> ZRTokenSettingsField::spans(int from, int to) const
{
    // Collects neighbouring characters into one literal and closes it at each token. With "a",
    // "b", a chip and "c" at positions 0 to 3, spans(0, 4) gives "ab" at 0 to 2, the token at 2 to
    // 3 and "c" at 3 to 4; ends are exclusive.
    QList<Span> found;
    QString literal;
    int literalStart = from;
    auto flush = [&](int end) {
        // Two chips side by side get no empty literal between them.
        if (!literal.isEmpty())
            found.append({ literalStart, end, literal });
        literal.clear();
    };
    auto addText = [&](int position, QChar c) {
        if (literal.isEmpty())
            literalStart = position;
        literal.append(c);
    };
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        // The break between two blocks sits just before the later block's first position and
        // belongs to no fragment, so it is added by hand as a newline. The first block has none
        // before it.
        const int separator = block.position() - 1;
        if (block != document()->begin() && separator >= from && separator < to)
            addText(separator, QLatin1Char('\n'));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Clips the fragment to the range asked for: one at 10 of length 5, with a range of 12
            // to 20, gives 12 to 15, which is mid(2, 3) of its text.
            const int start = std::max(fragment.position(), from);
            const int end = std::min(fragment.position() + fragment.length(), to);
            if (start >= end)
                continue;
            const QString text = fragment.text().mid(start - fragment.position(), end - start);
            const QTextCharFormat format = fragment.charFormat();
            for (int i = 0; i < text.size(); ++i) {
                const int position = start + i;
                // Both tests are needed: an ordinary character that took on a chip's format still
                // counts as text.
                if (isTokenFormat(format) && text[i] == QChar::ObjectReplacementCharacter) {
                    if (const ZRTokenPtr token = tokenForFormat(format)) {
                        flush(position);
                        found.append({ position, position + 1, token });
                    }
                } else {
                    addText(position, text[i]);
                }
            }
        }
    }
    flush(to);
    return found;
}

QList<ZRTokenSettingsField::Span> ZRTokenSettingsField::allSpans() const
{
    // The count includes the end mark of the last block, which lies in no fragment and so adds no
    // text.
    return spans(0, document()->characterCount());
}

ZRTemplate ZRTokenSettingsField::value() const
{
    ZRTemplate elements;
    // One element per span, so an index into value() is also an index into allSpans(). Tokens are
    // the ones the chips show, not copies.
    for (const Span& span : allSpans())
        elements.append(span.element);
    return elements;
}

void ZRTokenSettingsField::setValue(const ZRTemplate& elements)
{
    // Clearing and inserting both report text changes; without the flag, loading a template would
    // count as an edit and be written back.
    m_quiet = true;
    clear();
    m_tokens.clear();
    QTextCursor cursor(document());
    insertElements(cursor, elements);
    // Undo must not bring back chips whose tokens have just been dropped from m_tokens.
    document()->clearUndoRedoStacks();
    setCurrentCharFormat(QTextCharFormat());
    m_quiet = false;
    updateHeight();
}

void ZRTokenSettingsField::setLibraryInfo(const ZRTemplateLibraryInfo& info)
{
    m_libraryInfo = info;
    // Chip texts, and with them the widths, depend on the library's values.
    relayoutChips();
}

QString ZRTokenSettingsField::chipText(const ZRToken& token) const { return token.displayString(m_libraryInfo); }

bool ZRTokenSettingsField::chipHasMenu(const ZRToken& token) const
{
    const auto options = token.options(m_libraryInfo);
    // A single option leaves nothing to choose, so it gets neither arrow nor menu.
    return options && options->size() >= 2;
}

void ZRTokenSettingsField::insertElements(QTextCursor& cursor, const ZRTemplate& elements)
{
    // Makes the whole insertion one undo step.
    cursor.beginEditBlock();
    for (const ZRTemplateElement& element : elements) {
        if (const auto* text = std::get_if<QString>(&element)) {
            cursor.insertText(*text, QTextCharFormat());
        } else if (const ZRTokenPtr token = std::get<ZRTokenPtr>(element)) {
            // Ids are not reused, even across setValue. Deleting a chip leaves its entry in
            // m_tokens, so undo can restore the character and still find its token. Null tokens
            // are skipped by the condition above.
            const int id = m_nextTokenId++;
            m_tokens.insert(id, token);
            QTextCharFormat format;
            format.setObjectType(kTokenObjectType);
            format.setProperty(kTokenIdProperty, id);
            format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
        }
    }
    cursor.setCharFormat(QTextCharFormat());
    cursor.endEditBlock();
}

ZRTokenPtr ZRTokenSettingsField::tokenForFormat(const QTextFormat& format) const
{
    // Null both for plain text and for an id that m_tokens does not hold, so callers must check.
    return isTokenFormat(format) ? m_tokens.value(format.property(kTokenIdProperty).toInt()) : nullptr;
}

bool ZRTokenSettingsField::isSelected(int position) const
{
    const QTextCursor cursor = textCursor();
    // The end is exclusive: a selection from 3 to 5 covers positions 3 and 4.
    return cursor.hasSelection() && position >= cursor.selectionStart() && position < cursor.selectionEnd();
}

QMenu* ZRTokenSettingsField::optionMenu(int index, QWidget* parent)
{
    const QList<Span> all = allSpans();
    if (index < 0 || index >= all.size())
        return nullptr;
    const auto* held = std::get_if<ZRTokenPtr>(&all[index].element);
    // A literal or a token without a choice has no menu, so callers must expect null.
    if (!held || !*held || !chipHasMenu(**held))
        return nullptr;
    const ZRTokenPtr token = *held;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("tokenOptionMenu"));
    const auto options = token->options(m_libraryInfo);
    for (const ZRTokenOption& option : *options) {
        QAction* item = menu->addAction(option.title);
        item->setCheckable(true);
        item->setChecked(token->option() == option.id);
        item->setData(option.id);
        // Captures the token and not its index, so the choice reaches the right chip even if the
        // text has shifted meanwhile.
        connect(item, &QAction::triggered, this, [this, token, id = option.id] { chooseOption(token, id); });
    }
    return menu;
}

void ZRTokenSettingsField::chooseOption(const ZRTokenPtr& token, const QString& id)
{
    // The token changes in place and the document's characters stay the same, so no text change
    // reports it. The signal is therefore emitted by hand, after the chips have their new size.
    token->setOption(id);
    relayoutChips();
    Q_EMIT edited();
}

void ZRTokenSettingsField::relayoutChips()
{
    // A chip's width follows its text, which an option or the library's values change.
    m_quiet = true;
    // Makes the layout ask intrinsicSize again for every chip. The flag keeps this from passing as
    // a user's edit.
    document()->markContentsDirty(0, document()->characterCount());
    m_quiet = false;
    viewport()->update();
}

void ZRTokenSettingsField::selectElements(int first, int count)
{
    const QList<Span> all = allSpans();
    // A range that does not fit is refused whole, not clipped, and the selection stays.
    if (first < 0 || count <= 0 || first + count > all.size())
        return;
    QTextCursor cursor(document());
    cursor.setPosition(all[first].start);
    cursor.setPosition(all[first + count - 1].end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

QRect ZRTokenSettingsField::chipRect(int index) const
{
    const QList<Span> all = allSpans();
    if (index < 0 || index >= all.size() || !std::holds_alternative<ZRTokenPtr>(all[index].element))
        return {};
    const int position = all[index].start;
    const QTextBlock block = document()->findBlock(position);
    const QTextLayout* layout = block.layout();
    if (!layout)
        return {};
    // Line positions count from the start of the block: a chip at 14 in a block starting at 10 is
    // character 4, and its rectangle runs from the x of 4 to the x of 5 on the wrapped line that
    // holds it.
    const QTextLine line = layout->lineForTextPosition(position - block.position());
    if (!line.isValid())
        return {};
    const qreal left = line.cursorToX(position - block.position());
    const qreal right = line.cursorToX(position - block.position() + 1);
    // Taking off the scroll offsets turns document coordinates into the viewport's, which mouse
    // positions and mapToGlobal use.
    const QPointF origin = layout->position() - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    return QRectF(origin + QPointF(left, line.y()), QSizeF(right - left, line.height())).toAlignedRect();
}

QRect ZRTokenSettingsField::arrowRect(int index) const
{
    const QRect chip = chipRect(index);
    if (chip.isEmpty())
        return {};
    // A chip rectangle that is not empty proves that the element is a token, so std::get cannot
    // fail here.
    const auto token = std::get<ZRTokenPtr>(value()[index]);
    if (!chipHasMenu(*token))
        return {};
    // Takes in the padding beside the arrow, making the target 12 + 6 = 18 wide and easier to hit
    // than the small triangle.
    return QRect(chip.right() - kChipPadding - kArrowWidth, chip.top(), kArrowWidth + kChipPadding, chip.height());
}

QMimeData* ZRTokenSettingsField::selectionMimeData() const { return createMimeDataFromSelection(); }

QMimeData* ZRTokenSettingsField::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    ZRTemplate elements;
    for (const Span& span : spans(cursor.selectionStart(), cursor.selectionEnd()))
        elements.append(span.element);
    auto* data = new QMimeData;
    // Only the token format is set, with no plain text beside it, so a program that does not know
    // the format gets no text.
    data->setData(zrTokenInfoMimeType(), qvQuorvelDataSerialize(ZRArchivedObject(elements)).toUtf8());
    return data;
}

bool ZRTokenSettingsField::canInsertFromMimeData(const QMimeData* source) const
{
    return source && (source->hasFormat(zrTokenInfoMimeType()) || source->hasText());
}

void ZRTokenSettingsField::insertFromMimeData(const QMimeData* source)
{
    if (!source || isReadOnly())
        return;
    ZRTemplate elements;
    if (source->hasFormat(zrTokenInfoMimeType())) {
        // Decoding makes fresh tokens, so a pasted or dropped token is a copy of its own.
        const auto decoded = qvQuorvelDataUnserialize(QString::fromUtf8(source->data(zrTokenInfoMimeType())));
        // Returns before the selection is removed, so unreadable data changes nothing.
        if (!decoded)
            return;
        if (const auto* list = std::get_if<ZRTemplate>(&*decoded))
            elements = *list;
        else if (const auto* token = std::get_if<ZRTokenPtr>(&*decoded))
            elements.append(*token);
        else
            elements.append(std::get<QString>(*decoded));
    } else if (source->hasText()) {
        // Outside text is one literal; the field holds a single line of its own.
        QString text = source->text();
        // The pair is replaced first, so that "a\r\nb" becomes "a b"; replacing the newline alone
        // would leave the carriage return in the text.
        text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
        elements.append(text);
    }
    QTextCursor cursor = textCursor();
    // Removing the selection and inserting form one undo step; the block inside insertElements
    // joins this one.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertElements(cursor, elements);
    cursor.endEditBlock();
    // Puts the visible cursor behind what was inserted.
    setTextCursor(cursor);
}

void ZRTokenSettingsField::keyPressEvent(QKeyEvent* event)
{
    // A template is one line: Return ends nothing and adds nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // An ignored key event goes on to the parent widget.
        event->ignore();
        return;
    }
    // Alt+Down opens the option menu of the chip at the cursor, as it opens a combo box's list.
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier) {
        const int index = chipAtCursor();
        // Without a chip or a menu the key falls through to the ordinary handling below.
        if (QMenu* menu = index >= 0 ? optionMenu(index, this) : nullptr) {
            // popup returns at once, so the menu has to delete itself when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            const QList<QAction*> items = menu->actions();
            const auto checked = std::find_if(items.begin(), items.end(), [](QAction* a) { return a->isChecked(); });
            // The keyboard starts on the current option, or on the first when none is checked.
            menu->setActiveAction(checked != items.end() ? *checked : items.value(0));
            menu->popup(viewport()->mapToGlobal(chipRect(index).bottomLeft()));
            event->accept();
            return;
        }
    }
    QTextEdit::keyPressEvent(event);
}

int ZRTokenSettingsField::chipAtCursor() const
{
    // The one selected chip, else the chip just before the cursor, else the one just after it.
    const QTextCursor cursor = textCursor();
    const QList<Span> all = allSpans();
    const auto isChip = [&](int i) { return std::holds_alternative<ZRTokenPtr>(all[i].element); };
    for (int i = 0; i < all.size(); ++i) {
        if (isChip(i) && cursor.hasSelection() && all[i].start == cursor.selectionStart()
            && all[i].end == cursor.selectionEnd())
            return i;
    }
    // A selection other than exactly one chip names no chip, even if its end touches one.
    if (cursor.hasSelection())
        return -1;
    // Runs before the loop for the chip behind the cursor, so between two chips at 0 to 1 and 1 to
    // 2, a cursor at 1 means the first.
    for (int i = 0; i < all.size(); ++i) {
        if (isChip(i) && all[i].end == cursor.position())
            return i;
    }
    for (int i = 0; i < all.size(); ++i) {
        if (isChip(i) && all[i].start == cursor.position())
            return i;
    }
    return -1;
}

void ZRTokenSettingsField::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        const QList<Span> all = allSpans();
        for (int i = 0; i < all.size(); ++i) {
            if (!std::holds_alternative<ZRTokenPtr>(all[i].element) || !chipRect(i).contains(point))
                continue;
            // Tested before selecting: a press on the arrow opens the menu and returns, so it
            // neither moves the cursor nor starts a drag.
            if (arrowRect(i).contains(point)) {
                if (QMenu* menu = optionMenu(i, this)) {
                    menu->setAttribute(Qt::WA_DeleteOnClose);
                    menu->popup(viewport()->mapToGlobal(chipRect(i).bottomLeft()));
                    event->accept();
                    return;
                }
            }
            // A press on a chip selects it, so moving on drags the token.
            if (!isSelected(all[i].start))
                selectElements(i, 1);
            // A chip that was already selected keeps the wider selection, so several elements can
            // be dragged together. The base class then handles the press.
            break;
        }
    }
    QTextEdit::mousePressEvent(event);
}

void ZRTokenSettingsField::updateHeight()
{
    // Rounds up so that no part of a line is cut off: a document 25.2 high with a frame of 1 gives
    // 26 + 2 = 28.
    const int height = int(std::ceil(document()->size().height())) + 2 * frameWidth();
    // The minimum is compared too, since the height may happen to match before it has been fixed.
    // Skipping equal heights avoids needless layout passes.
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

void ZRTokenSettingsField::contentChanged()
{
    // Lets through typing, pasting and undo, but not the field's own loading and relayout.
    if (!m_quiet && !isReadOnly())
        Q_EMIT edited();
}

ZRTokenSettingsReadOnlyField::ZRTokenSettingsReadOnlyField(QWidget* parent)
    : ZRTokenSettingsField(parent)
{
    setReadOnly(true);
    // Set after setReadOnly, which sets interaction flags of its own. Selecting by mouse stays
    // possible because dragging a token out starts from a selection.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
}

// The palette names the kind of token, where an editable field shows its value for the library.
QString ZRTokenSettingsReadOnlyField::chipText(const ZRToken& token) const { return token.title(); }

// The base class asks this before it draws an arrow, looks for one under the mouse or builds a
// menu, so one answer rules out all three.
bool ZRTokenSettingsReadOnlyField::chipHasMenu(const ZRToken&) const { return false; }
