/*
 * Runs a line edit's text through an optional transformer when an edit ends, and brackets focus
 * changes with will and did signals. Both ways of ending an edit, losing focus and pressing
 * Return, go through the same normalising step before QLineEdit handles the event, so listeners to
 * its own signals read the final text. The label and placeholder helpers are independent of the
 * field.
 */
#include "ui/zr_text_field.h"

#include "foundation/zim_log.h"
#include "zimkit/zim_ib_key.h"
#include "zimkit/zim_value.h"

#include <QFocusEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>

ZRTextField::ZRTextField(QWidget* parent)
    : QLineEdit(parent)
{
}

void ZRTextField::normalizeText()
{
    if (!m_transformer || !m_transformer->reverseTransformedValue || !m_transformer->transformedValue)
        return;
    try {
        const QVariant value = m_transformer->reverseTransformedValue(text());
        const QString normalized = m_transformer->transformedValue(value);
        // An unconditional setText would move the cursor to the end and clear the undo history
        // even when nothing changed.
        if (normalized != text())
            setText(normalized);
    } catch (const std::exception& exception) {
        ZimLog::sharedObject().logFatal(exception, __FILE__, __func__, __LINE__, std::nullopt);
    }
}

void ZRTextField::focusInEvent(QFocusEvent* event)
{
    Q_EMIT textFieldWillBecomeFirstResponder(this);
    QLineEdit::focusInEvent(event);
    Q_EMIT textFieldDidBecomeFirstResponder(this);
}

void ZRTextField::focusOutEvent(QFocusEvent* event)
{
    // A popup (completer, context menu) takes the focus without ending the edit.
    if (event->reason() == Qt::PopupFocusReason) {
        QLineEdit::focusOutEvent(event);
        return;
    }
    // Must precede the base call, which emits editingFinished.
    normalizeText();
    Q_EMIT textFieldWillResignFirstResponder(this);
    QLineEdit::focusOutEvent(event);
    Q_EMIT textFieldDidResignFirstResponder(this);
}

void ZRTextField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        normalizeText();
    QLineEdit::keyPressEvent(event);
}

ZRLabel::ZRLabel(QWidget* parent)
    : ZRLabel(QString(), parent)
{
}

ZRLabel::ZRLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool ZRLabel::setIBValue(const QString& key, const QVariant& value)
{
    // Only a true flag acts; a false one leaves the label as it was.
    return handleIBKey(key, { { { "shadow", "raised" }, [&] {
                                   if (toBool(value))
                                       setRaised(true);
                               } } });
}

void ZRLabel::setRaised(bool raised)
{
    m_raised = raised;
    if (!raised) {
        // Setting no effect also deletes the one installed before, so nothing is left to free.
        setGraphicsEffect(nullptr);
        return;
    }
    // A light edge one pixel below the glyphs, the embossed look of a raised label.
    auto* effect = new QGraphicsDropShadowEffect(this);
    effect->setOffset(0, 1);
    effect->setBlurRadius(0);
    effect->setColor(QColor(255, 255, 255, 160));
    setGraphicsEffect(effect);
}

void setDynamicPlaceholderString(QLineEdit* field, const std::optional<QString>& text)
{
    field->setPlaceholderText(text.value_or(QString()));
}

void setDynamicPlaceholderString(QComboBox* box, const std::optional<QString>& text)
{
    // The box's own placeholder shows while no item is current; an editable box displays its line
    // edit instead, which needs the text separately.
    box->setPlaceholderText(text.value_or(QString()));
    if (box->lineEdit())
        box->lineEdit()->setPlaceholderText(text.value_or(QString()));
}
