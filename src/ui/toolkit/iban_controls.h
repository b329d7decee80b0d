// IBAN entry controls: a field and an editable list that take only an empty text or a valid IBAN.
// Any text may be typed; one that fails the check is not taken (the edit does not end) and the
// focus stays in the control. Main thread.
#pragma once

#include "ui/toolkit/text_field.h"

#include <QComboBox>

/// Whether the control may take the value: empty (or none) is valid, else only a valid IBAN.
bool zrIsAcceptableIban(const QVariant& value);

class ZRIBANTextField : public ZRTextField {
    Q_OBJECT
public:
    explicit ZRIBANTextField(QWidget* parent = nullptr);

    /// The check of the typed value (see zrIsAcceptableIban).
    bool isValidObject(const QVariant& value) const { return zrIsAcceptableIban(value); }

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

class ZRIBANComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ZRIBANComboBox(QWidget* parent = nullptr);

    bool isValidObject(const QVariant& value) const { return zrIsAcceptableIban(value); }

protected:
    void focusOutEvent(QFocusEvent* event) override;
};
