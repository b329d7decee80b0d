// Text controls: one-line and multi-line fields that normalise their text through a value
// transformer and report focus changes, a multi-line text view, a label that lets clicks through,
// and placeholder helpers.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVariant>

#include <functional>
#include <optional>

/// The two directions of a value transformer: text → model value (may throw on bad input) and
/// model value → text.
struct ZRTextFieldTransformer {
    std::function<QVariant(const QString&)> reverseTransformedValue;
    std::function<QString(const QVariant&)> transformedValue;
};

/// What the one-line and the multi-line field share: ending an edit (focus leaving) shows the
/// text the transformer makes of the typed value ("3.4." becomes the full date), and the four
/// focus moments are reported around the base's own handling. A transformer that throws leaves
/// the typed text (the failure is logged). Undo and redo shortcuts stay with the field only while it
/// has typing of its own to undo or redo. `Base` is QLineEdit or QPlainTextEdit.
template <class Base> class ZRFieldBehaviour : public Base {
public:
    using Base::Base;

    void setTransformer(std::optional<ZRTextFieldTransformer> transformer) { m_transformer = std::move(transformer); }
    bool hasTransformer() const { return m_transformer.has_value(); }

    /// Runs the text through the transformer both ways (see the class).
    void normalizeText();

protected:
    enum class FocusMoment { WillBecome, DidBecome, WillResign, DidResign };
    /// Tells the listeners of one moment (the subclass emits its signal).
    virtual void reportFocus(FocusMoment moment) = 0;

    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString fieldText() const;
    void setFieldText(const QString& text);

    std::optional<ZRTextFieldTransformer> m_transformer;
};

/// A one-line field with the transformer round trip and focus reports; Return ends the edit too.
class ZRTextField : public ZRFieldBehaviour<QLineEdit> {
    Q_OBJECT
public:
    explicit ZRTextField(QWidget* parent = nullptr);

public Q_SLOTS:
    void doBecomeFirstResponder() { setFocus(Qt::OtherFocusReason); }

Q_SIGNALS:
    void textFieldWillBecomeFirstResponder(ZRTextField* field);
    void textFieldDidBecomeFirstResponder(ZRTextField* field);
    /// After normalising, before editingFinished.
    void textFieldWillResignFirstResponder(ZRTextField* field);
    /// After editingFinished.
    void textFieldDidResignFirstResponder(ZRTextField* field);

protected:
    void reportFocus(FocusMoment moment) override;
    void keyPressEvent(QKeyEvent* event) override;
};

/// A field for text of several lines (notes): Return adds a line, Tab and Backtab move the focus
/// on; leaving it normalises the text as ZRTextField does.
class ZRTextEditorField : public ZRFieldBehaviour<QPlainTextEdit> {
    Q_OBJECT
public:
    explicit ZRTextEditorField(QWidget* parent = nullptr);

public Q_SLOTS:
    void doBecomeFirstResponder() { setFocus(Qt::OtherFocusReason); }

Q_SIGNALS:
    void textFieldWillBecomeFirstResponder(ZRTextEditorField* field);
    void textFieldDidBecomeFirstResponder(ZRTextEditorField* field);
    void textFieldWillResignFirstResponder(ZRTextEditorField* field);
    void textFieldDidResignFirstResponder(ZRTextEditorField* field);

protected:
    void reportFocus(FocusMoment moment) override;
};

/// A multi-line text input in the system font, with no side insets and a little room above the
/// text; Tab and Backtab move the focus instead of typing a tab.
class ZRTextView : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(int tag READ tag WRITE setTag)
public:
    explicit ZRTextView(QWidget* parent = nullptr);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

private:
    int m_tag = 0;
};

/// A label that clicks pass through to the widgets beneath.
class ZRLabel : public QLabel {
    Q_OBJECT
public:
    explicit ZRLabel(QWidget* parent = nullptr);
    explicit ZRLabel(const QString& text, QWidget* parent = nullptr);

    /// "shadow" or "raised" set the raised (embossed) look from a flag value; answers whether the
    /// name is known.
    bool setIBValue(const QString& key, const QVariant& value);
    bool isRaised() const { return m_raised; }
    void setRaised(bool raised);

private:
    bool m_raised = false;
};

/// Sets the placeholder to `text`, or to "" for none.
void setDynamicPlaceholderString(QLineEdit* field, const std::optional<QString>& text);
void setDynamicPlaceholderString(QComboBox* box, const std::optional<QString>& text);
