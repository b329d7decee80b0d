/*
 * Edits the reference counter and the reference template of a shared settings record. Typing in
 * the counter field writes to the record at once, and changes of the record come back through
 * changesArrived, which refreshes the field without disturbing text that already stands for the
 * stored number. The template field and its preview are handed to a ZRTemplateFieldBinding. When
 * the record's context is about to go, the pointer to the record is cleared, and the counter's
 * edits and the reset do nothing from then on.
 */
#include "ui/settings/reference_settings_view.h"

#include "model/settings_schema.h"
#include "settings/default_templates.h"
#include "ui/settings/template_field_binding.h"
#include "ui/settings/token_settings_field.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/record_observer.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// Must match the name under which the record reports counter changes, or the field would no longer
// follow them.
const QString kCounterKey = QStringLiteral("sReferenceCounter");

} // namespace

qint64 zrReferenceCounterFromText(const QString& text)
{
    // Checked first because toLongLong alone is more lenient, for example about spaces around the
    // number: "+12" gives 12, but " 12" gives 0.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    if (!number.match(text).hasMatch())
        return 0;
    // The pattern sets no limit on length, so overflow shows only here: 9223372036854775808, one
    // above the largest value, gives 0.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}

ZRReferenceSettingsView::ZRReferenceSettingsView(SettingsSchema* settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("referenceSettings"));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    m_counter = new QLineEdit(this);
    m_counter->setObjectName(QStringLiteral("referenceCounter"));
    // Every change of the text is the counter at once; leaving the field shows how it was read.
    connect(m_counter, &QLineEdit::textEdited, this, [this](const QString& text) {
        // `textEdited` is emitted for the user's edits only, so the setText in showCounter does
        // not come back here as a write.
        if (m_settings)
            m_settings->setSReferenceCounter(zrReferenceCounterFromText(text));
    });
    // Passes false to replace the typed form with the stored number: "007" turns into 7 and "abc"
    // into 0.
    connect(m_counter, &QLineEdit::editingFinished, this, [this] { showCounter(false); });
    form->addRow(localizedText(QStringLiteral("s.referenceCountLabel")), m_counter);

    const QString tooltip = localizedText(QStringLiteral("s.templateTooltip"));
    m_template = new ZRTokenSettingsField(this);
    m_template->setObjectName(QStringLiteral("referenceTemplate"));
    m_template->setToolTip(tooltip);
    m_reset = new QPushButton(localizedText(QStringLiteral("s.resetTemplate")), this);
    m_reset->setObjectName(QStringLiteral("referenceReset"));
    connect(m_reset, &QPushButton::clicked, this, &ZRReferenceSettingsView::doReset);
    auto* templateRow = new QHBoxLayout;
    templateRow->addWidget(m_template, 1);
    templateRow->addWidget(m_reset, 0, Qt::AlignTop);
    form->addRow(localizedText(QStringLiteral("s.referenceTemplateLabel")), templateRow);

    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("referencePreview"));
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QString(), m_preview);

    m_palette = new ZRTokenSettingsReadOnlyField(this);
    m_palette->setObjectName(QStringLiteral("referencePalette"));
    m_palette->setToolTip(tooltip);
    m_palette->setValue(referenceTokenPalette());
    form->addRow(localizedText(QStringLiteral("s.tokenPaletteLabel")), m_palette);

    // Comes after the template field and the preview label, since it is given both.
    m_binding = new ZRTemplateFieldBinding(m_template, m_settings, QStringLiteral("sTemplateReference"), m_preview);
    if (m_settings) {
        zrObserveContext(this, m_settings, [this](const ChangeSet& changes) { changesArrived(changes); });
        connect(m_settings->context(), &ObjectContext::willBeDestroyed, this, [this] { m_settings = nullptr; });
    }
    showCounter(false);
}

void ZRReferenceSettingsView::doReset()
{
    if (!m_settings)
        return;
    // Stored before showStored is called, so that the field is refreshed with the default and not
    // with the old template.
    m_settings->setSTemplateReference(defaultTemplateReference());
    m_binding->showStored();
}

void ZRReferenceSettingsView::showCounter(bool keepTyped)
{
    const qint64 counter = m_settings ? m_settings->sReferenceCounter() : 0;
    // The user's own typing also arrives as a change. Typing "007" stores 7, the text still reads
    // as 7, and so it stays with its cursor in place. If the record changes to 8 meanwhile, the
    // two differ and the text is replaced.
    if (keepTyped && m_counter->hasFocus() && zrReferenceCounterFromText(m_counter->text()) == counter)
        return;
    m_counter->setText(QString::number(counter));
}

void ZRReferenceSettingsView::changesArrived(const ChangeSet& changes)
{
    if (zrChangesTouch(changes, m_settings, { kCounterKey }))
        showCounter(true);
}
