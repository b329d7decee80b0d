/*
 * Carries one template attribute between the settings record and a token field, both ways. An edit
 * runs store, which writes the field's value as text; a change notice runs showStored, which
 * parses the text and loads it only if it differs from what the field holds. That comparison keeps
 * a notice about the field's own edit from reloading the field.
 */
#include "ui/settings/template_field_binding.h"

#include "model/library_environment.h"
#include "model/settings_schema.h"
#include "settings/template_storage.h"
#include "ui/settings/token_settings_field.h"
#include "ui/toolkit/record_observer.h"

#include <QLabel>

ZRTemplateLibraryInfo zrSettingsTemplateInfo(const SettingsSchema* settings)
{
    if (!settings)
        return {};
    ZRTemplateLibraryInfo info = zrTemplateLibraryInfo(settings->context());
    info.referenceCounter = settings->sReferenceCounter();
    return info;
}

ZRTemplateFieldBinding::ZRTemplateFieldBinding(
    ZRTokenSettingsField* field, SettingsSchema* settings, const QString& attribute, QLabel* preview)
    : QObject(field)
    , m_field(field)
    , m_settings(settings)
    , m_attribute(attribute)
    , m_preview(preview)
{
    connect(field, &ZRTokenSettingsField::edited, this, &ZRTemplateFieldBinding::store);
    if (m_settings) {
        zrObserveContext(this, m_settings, [this](const ChangeSet& changes) { changesArrived(changes); });
        connect(m_settings->context(), &ObjectContext::willBeDestroyed, this, [this] { m_settings = nullptr; });
    }
    showStored();
}

ZRTemplateLibraryInfo ZRTemplateFieldBinding::libraryInfo() const { return zrSettingsTemplateInfo(m_settings); }

void ZRTemplateFieldBinding::showStored()
{
    if (!m_field)
        return;
    // Without a record there is no text at all; whatever cannot be turned into a template is shown
    // as an empty field.
    const std::optional<QString> stored
        = m_settings ? std::optional<QString>(m_settings->textValue(m_attribute)) : std::nullopt;
    const ZRTemplate elements = QvTemplateTokenTransformer::transformedValue(stored).value_or(ZRTemplate());
    // Done even when the template is unchanged, because chip texts also depend on the counter.
    m_field->setLibraryInfo(libraryInfo());
    if (!zrTemplatesEqual(elements, m_field->value()))
        m_field->setValue(elements);
    if (m_preview)
        m_preview->setText(ZRTokenTransformer::transformedValue(stored, libraryInfo()).value_or(QString()));
}

void ZRTemplateFieldBinding::store()
{
    if (!m_field || !m_settings)
        return;
    m_settings->setValue(m_attribute, QvTemplateTokenTransformer::reverseTransformedValue(m_field->value()));
    // Rendered from the attribute just written and not from the field, so the preview shows what
    // the record now holds.
    if (m_preview)
        m_preview->setText(ZRTokenTransformer::transformedValue(m_settings->textValue(m_attribute), libraryInfo())
                               .value_or(QString()));
}

void ZRTemplateFieldBinding::changesArrived(const ChangeSet& changes)
{
    // The counter is shown in the counter's option titles and previews.
    if (zrChangesTouch(changes, m_settings, { m_attribute, QStringLiteral("sReferenceCounter") }))
        showStored();
}
