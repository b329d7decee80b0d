// The templates section of the library settings page: the export file name, the four stamps of
// exported PDF pages and the bank-transfer reason, each a token field with its preview and its
// own reset, above the palette of tokens to drag into them. Edits only set the shared settings
// record's attributes; the library's next save stores them. GUI thread.
#pragma once

#include <QWidget>

#include <array>

class QLabel;
class QPushButton;
class SettingsSchema;
class ZRTemplateFieldBinding;
class ZRTokenSettingsField;
class ZRTokenSettingsReadOnlyField;

class ZRTemplatesSettingsView : public QWidget {
    Q_OBJECT
public:
    /// The six templates, in the section's order.
    enum Template { Export, PDFTopLeft, PDFTopRight, PDFBottomLeft, PDFBottomRight, BankReason, Count };
    /// The attribute of the shared settings record that holds a template ("sTemplateExport", …).
    static QString attributeOf(Template which);
    /// The stored text of a template's default, made anew (titles localised now).
    static QString defaultOf(Template which);

    /// Edits the templates of `settings`, the library's shared record, and follows their changes
    /// (another machine's included) until the record's context goes.
    explicit ZRTemplatesSettingsView(SettingsSchema* settings, QWidget* parent = nullptr);

    ZRTokenSettingsField* field(Template which) const { return m_rows[which].field; }
    QPushButton* resetButton(Template which) const { return m_rows[which].reset; }
    QLabel* preview(Template which) const { return m_rows[which].preview; }
    ZRTokenSettingsReadOnlyField* palette() const { return m_palette; }

public Q_SLOTS:
    /// Puts back the default of one template and leaves the others as they are.
    void reset(ZRTemplatesSettingsView::Template which);

private:
    struct Row {
        ZRTokenSettingsField* field = nullptr;
        QPushButton* reset = nullptr;
        QLabel* preview = nullptr;
        ZRTemplateFieldBinding* binding = nullptr;
    };

    SettingsSchema* m_settings;
    std::array<Row, Count> m_rows;
    ZRTokenSettingsReadOnlyField* m_palette = nullptr;
};
