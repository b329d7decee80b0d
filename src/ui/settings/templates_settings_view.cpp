/*
 * Builds a form with one row per template, driven by a table that gives each template its
 * attribute, object name and default. In a row, a ZRTemplateFieldBinding carries edits to the
 * record and changes back to the field and preview; the view itself writes to the record only in
 * reset. The enum value, the table entry and the m_rows entry share one index, so their orders
 * must agree. Below the rows, a read-only field offers the tokens for dragging.
 */
#include "ui/settings/templates_settings_view.h"

#include "model/settings_schema.h"
#include "settings/default_templates.h"
#include "store/object_context.h"
#include "ui/settings/template_field_binding.h"
#include "ui/settings/token_settings_field.h"
#include "ui/toolkit/localize.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

struct TemplateRow {
    const char* attribute;
    // Base of the row's object names: "templateExport" also gives "templateExportReset" and
    // "templateExportPreview".
    const char* name;
    // Kept as a function so that the default is built when it is asked for, not when the table is
    // initialised.
    QString (*makeDefault)();
};

// Indexed by Template, so a new enum value needs its entry at the same place. An entry too many
// does not compile, but one too few would leave null pointers at the end.
const TemplateRow kRows[ZRTemplatesSettingsView::Count] = {
    { "sTemplateExport", "templateExport", &defaultTemplateExport },
    { "sTemplatePDFTopLeft", "templateTopLeft", &defaultTemplatePDFTopLeft },
    { "sTemplatePDFTopRight", "templateTopRight", &defaultTemplatePDFTopRight },
    { "sTemplatePDFBottomLeft", "templateBottomLeft", &defaultTemplatePDFBottomLeft },
    { "sTemplatePDFBottomRight", "templateBottomRight", &defaultTemplatePDFBottomRight },
    { "sTemplateBankReason", "templateBankReason", &defaultTemplateBankReason },
};

// The labels' keys, literal so the string-table check finds them.
QString rowLabel(ZRTemplatesSettingsView::Template which)
{
    switch (which) {
    case ZRTemplatesSettingsView::Export:
        return localizedText(QStringLiteral("s.templateExportLabel"));
    case ZRTemplatesSettingsView::PDFTopLeft:
        return localizedText(QStringLiteral("s.templateTopLeftLabel"));
    case ZRTemplatesSettingsView::PDFTopRight:
        return localizedText(QStringLiteral("s.templateTopRightLabel"));
    case ZRTemplatesSettingsView::PDFBottomLeft:
        return localizedText(QStringLiteral("s.templateBottomLeftLabel"));
    case ZRTemplatesSettingsView::PDFBottomRight:
        return localizedText(QStringLiteral("s.templateBottomRightLabel"));
    // Count is no template; it is listed so that the switch names every enumerator, and it shares
    // the bank label.
    case ZRTemplatesSettingsView::BankReason:
    case ZRTemplatesSettingsView::Count:
        break;
    }
    return localizedText(QStringLiteral("s.templateBankReasonLabel"));
}

} // namespace

// Indexes the table directly, so the argument must be a real template and not Count.
QString ZRTemplatesSettingsView::attributeOf(Template which) { return QString::fromLatin1(kRows[which].attribute); }

QString ZRTemplatesSettingsView::defaultOf(Template which) { return kRows[which].makeDefault(); }

ZRTemplatesSettingsView::ZRTemplatesSettingsView(SettingsSchema* settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("templatesSettings"));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const QString tooltip = localizedText(QStringLiteral("s.templateTooltip"));
    const QString resetText = localizedText(QStringLiteral("s.resetTemplate"));

    for (int i = 0; i < Count; ++i) {
        const auto which = Template(i);
        Row& row = m_rows[i];
        const QString name = QString::fromLatin1(kRows[i].name);
        row.field = new ZRTokenSettingsField(this);
        row.field->setObjectName(name);
        row.field->setToolTip(tooltip);
        row.reset = new QPushButton(resetText, this);
        row.reset->setObjectName(name + QStringLiteral("Reset"));
        connect(row.reset, &QPushButton::clicked, this, [this, which] { reset(which); });
        row.preview = new QLabel(this);
        row.preview->setObjectName(name + QStringLiteral("Preview"));
        row.preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* line = new QHBoxLayout;
        line->addWidget(row.field, 1);
        // The field grows in height with its text; the button stays level with its top.
        line->addWidget(row.reset, 0, Qt::AlignTop);
        form->addRow(rowLabel(which), line);
        form->addRow(QString(), row.preview);
        // Made last, since the binding's constructor at once fills the field and the preview.
        row.binding = new ZRTemplateFieldBinding(row.field, m_settings, attributeOf(which), row.preview);
    }

    m_palette = new ZRTokenSettingsReadOnlyField(this);
    m_palette->setObjectName(QStringLiteral("templatePalette"));
    m_palette->setToolTip(tooltip);
    // Set once and without a binding, as the palette belongs to no attribute.
    m_palette->setValue(exportTokenPalette());
    form->addRow(localizedText(QStringLiteral("s.tokenPaletteLabel")), m_palette);

    // The bindings watch the context for themselves; this clears the pointer that reset uses.
    if (m_settings)
        connect(m_settings->context(), &ObjectContext::willBeDestroyed, this, [this] { m_settings = nullptr; });
}

void ZRTemplatesSettingsView::reset(Template which)
{
    // The range is checked before attributeOf and defaultOf use the value as an index.
    if (!m_settings || which < 0 || which >= Count)
        return;
    m_settings->setValue(attributeOf(which), defaultOf(which));
    // Loading the default into the field emits no edit, so it is not stored a second time.
    m_rows[which].binding->showStored();
}
