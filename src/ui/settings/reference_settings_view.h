// The reference-number section of the library settings page: the running counter, the reference
// template as a token field with its preview and reset, and the palette of the counter and the
// current date. Edits only set the shared settings record's attributes; the library's next save
// stores them. GUI thread.
#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class SettingsSchema;
class ZRTemplateFieldBinding;
class ZRTokenSettingsField;
class ZRTokenSettingsReadOnlyField;
struct ChangeSet;

/// The counter a typed text stands for: a signed 64-bit decimal (an optional "+" or "-", then digits
/// only); 0 for the empty text, anything else and numbers out of range.
qint64 zrReferenceCounterFromText(const QString& text);

class ZRReferenceSettingsView : public QWidget {
    Q_OBJECT
public:
    /// Edits the reference settings of `settings`, the library's shared record, and follows their
    /// changes (another machine's included) until the record's context goes.
    explicit ZRReferenceSettingsView(SettingsSchema* settings, QWidget* parent = nullptr);

    QLineEdit* counterField() const { return m_counter; }
    ZRTokenSettingsField* templateField() const { return m_template; }
    ZRTokenSettingsReadOnlyField* palette() const { return m_palette; }
    QPushButton* resetButton() const { return m_reset; }
    QLabel* preview() const { return m_preview; }

public Q_SLOTS:
    /// Puts back the default reference template (the bare counter); the counter stays.
    void doReset();

private:
    /// Shows the stored counter; with `keepTyped`, text being typed that stands for it stays as typed.
    void showCounter(bool keepTyped);
    void changesArrived(const ChangeSet& changes);

    SettingsSchema* m_settings;
    QLineEdit* m_counter = nullptr;
    ZRTokenSettingsField* m_template = nullptr;
    ZRTokenSettingsReadOnlyField* m_palette = nullptr;
    QPushButton* m_reset = nullptr;
    QLabel* m_preview = nullptr;
    ZRTemplateFieldBinding* m_binding = nullptr;
};
