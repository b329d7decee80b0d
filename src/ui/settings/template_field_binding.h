// Binds a token field to one template attribute of the shared settings record: every edit and
// option choice writes the field's template (its stored text form) into the attribute, and every
// change of the attribute made elsewhere (a reset, another machine) is shown in the field and in
// its preview. The attribute is only set; the library's next save stores it. GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class SettingsSchema;
class ZRTokenSettingsField;
struct ChangeSet;
struct ZRTemplateLibraryInfo;

class ZRTemplateFieldBinding : public QObject {
    Q_OBJECT
public:
    /// Binds `field` (and `preview`, when given, which shows the template rendered for sample values)
    /// to `attribute` of `settings`, for the field's life or until the record's context goes.
    ZRTemplateFieldBinding(
        ZRTokenSettingsField* field, SettingsSchema* settings, const QString& attribute, QLabel* preview = nullptr);

    /// Shows the stored template in the field unless the field already holds an equal one (so an
    /// edit in progress keeps its cursor), and refreshes the preview.
    void showStored();
    /// Writes the field's template into the attribute.
    void store();

private:
    void changesArrived(const ChangeSet& changes);
    ZRTemplateLibraryInfo libraryInfo() const;

    QPointer<ZRTokenSettingsField> m_field;
    SettingsSchema* m_settings;
    QString m_attribute;
    QPointer<QLabel> m_preview;
};

/// What previews and option titles of `settings`' library show: its currency and the record's counter.
ZRTemplateLibraryInfo zrSettingsTemplateInfo(const SettingsSchema* settings);
