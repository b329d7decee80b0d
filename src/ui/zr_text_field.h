// Text controls: a field that normalises its text through a value transformer and reports focus
// changes, a label that lets clicks through, and placeholder helpers.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>

#include <functional>
#include <optional>

/// The two directions of a value transformer: text → model value (may throw on bad input) and
/// model value → text.
struct ZRTextFieldTransformer {
    std::function<QVariant(const QString&)> reverseTransformedValue;
    std::function<QString(const QVariant&)> transformedValue;
};

/// A one-line field. When it has a transformer, ending an edit (focus leaving, Return) shows the
/// text the transformer makes of the typed value ("3.4." becomes the full date); a transformer
/// that throws leaves the typed text (the failure is logged).
class ZRTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit ZRTextField(QWidget* parent = nullptr);

    void setTransformer(std::optional<ZRTextFieldTransformer> transformer) { m_transformer = std::move(transformer); }
    bool hasTransformer() const { return m_transformer.has_value(); }

    /// Runs the text through the transformer both ways (see the class).
    void normalizeText();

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
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<ZRTextFieldTransformer> m_transformer;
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
