#include "ui/toolkit/iban_controls.h"

#include "analysis/receipt_parser_bank.h"
#include "analysis/value_transformers.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QValidator>

namespace {

/// Lets any text be typed but calls only an empty text or a valid IBAN acceptable, so the line
/// edit ends no edit (no editingFinished, no Return) on anything else.
class IbanValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        return zrIsAcceptableIban(input) ? Acceptable : Intermediate;
    }
};

/// Whether leaving the control now is the user moving on (keyboard, mouse, a shortcut), as opposed
/// to the window losing focus or a popup opening.
bool isUserMove(const QFocusEvent* event)
{
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        return true;
    default:
        return false;
    }
}

/// Brings the focus back to `control` once the move away has finished.
void keepFocus(QWidget* control)
{
    QApplication::beep();
    QTimer::singleShot(0, control, [control = QPointer<QWidget>(control)] {
        if (control && control->isVisible())
            control->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace

bool zrIsAcceptableIban(const QVariant& value)
{
    const QString text = zrValueString(value).trimmed();
    return text.isEmpty() || ZRReceiptParserBank().validateIBAN(text);
}

ZRIBANTextField::ZRIBANTextField(QWidget* parent)
    : ZRTextField(parent)
{
    setValidator(new IbanValidator(this));
}

void ZRIBANTextField::focusOutEvent(QFocusEvent* event)
{
    const bool refuse = isUserMove(event) && !isValidObject(text());
    ZRTextField::focusOutEvent(event);
    if (refuse)
        keepFocus(this);
}

ZRIBANComboBox::ZRIBANComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->setValidator(new IbanValidator(lineEdit()));
}

void ZRIBANComboBox::focusOutEvent(QFocusEvent* event)
{
    const bool refuse = isUserMove(event) && !isValidObject(currentText());
    QComboBox::focusOutEvent(event);
    if (refuse)
        keepFocus(this);
}
