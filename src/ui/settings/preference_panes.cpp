/*
 * Builds each settings pane as a widget tree and returns it wrapped in a ZRSettingsPane. Every
 * pane builder makes one container and one QvDefaults for it, and all the controls of that pane
 * share this store. A control reads its property once while it is built, writes it when the user
 * acts, and reads it again when the store signals a change. That last refresh runs with the
 * control's signals blocked, so a value coming from the store is not written back to it.
 */
#include "ui/settings/preference_panes.h"

#include "foundation/log.h"
#include "import/text_recognition.h"
#include "library/library_package.h"
#include "settings/qv_defaults.h"
#include "ui/toolkit/icons.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/open_url.h"
#include "zimkit/icu.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Used both for an empty language list and for an empty code, so the menu entry and its title fall
// back to the same language.
const QString defaultVisionLanguage = QStringLiteral("en-US");

// Only the title goes through the string table. The identifier stays as given, because the window
// finds its tabs by it and it must not change with the interface language.
ZRSettingsPane makePane(const QString& identifier, const QString& titleKey, const QString& iconName, QWidget* content)
{
    ZRSettingsPane pane;
    pane.identifier = identifier;
    pane.title = localizedText(titleKey);
    pane.iconName = iconName;
    pane.icon = zrIcon(iconName);
    pane.content = content;
    return pane;
}

// A check box kept in step with a Boolean property of the store, both ways.
QCheckBox* boundCheckBox(const QString& title, const QString& name, QvDefaults* defaults,
    bool (QvDefaults::*get)() const, void (QvDefaults::*set)(bool), void (QvDefaults::*changed)())
{
    // Made without a parent; the layout or container that takes the box in becomes its owner.
    auto* box = new QCheckBox(title);
    box->setObjectName(name);
    // Set before `toggled` is connected, so building a pane writes nothing to the store.
    box->setChecked((defaults->*get)());
    // `get`, `set` and `changed` must belong to the same property, since nothing here checks that
    // they match.
    QObject::connect(box, &QCheckBox::toggled, defaults, [defaults, set](bool on) { (defaults->*set)(on); });
    // The box is the context object, so the connection ends with it and the lambda cannot run on a
    // deleted box.
    QObject::connect(defaults, changed, box, [box, defaults, get] {
        // Without the blocker, setChecked would emit `toggled` and call the setter again from
        // inside the store's own change signal.
        const QSignalBlocker blocker(box);
        box->setChecked((defaults->*get)());
    });
    return box;
}

// A pop-up menu of tagged items kept in step with an integer property; only the user's choice writes.
QComboBox* boundChoice(const QStringList& itemKeys, const QString& name, QvDefaults* defaults,
    int (QvDefaults::*get)() const, void (QvDefaults::*set)(int), void (QvDefaults::*changed)())
{
    auto* menu = new QComboBox;
    menu->setObjectName(name);
    // The tag is the item's position and also the integer that is stored. For the period menu,
    // week is 0, month 1 and quarter 2, so reordering the keys would change what already stored
    // values mean.
    for (int tag = 0; tag < itemKeys.size(); ++tag)
        menu->addItem(localizedText(itemKeys.at(tag)), tag);
    // A stored number without an item, such as 3 in a menu of three, makes findData return -1. The
    // menu then shows no choice, and the stored number stays as it is.
    const auto show = [menu, defaults, get] {
        const QSignalBlocker blocker(menu);
        menu->setCurrentIndex(menu->findData((defaults->*get)()));
    };
    show();
    // `activated` comes only from the user's choice, not from setCurrentIndex, so filling and
    // refreshing the menu do not write.
    QObject::connect(menu, &QComboBox::activated, defaults,
        [menu, defaults, set](int index) { (defaults->*set)(menu->itemData(index).toInt()); });
    QObject::connect(defaults, changed, menu, show);
    return menu;
}

// The caller names the format, so Qt does not have to guess from the text whether it holds markup.
QLabel* descriptionLabel(const QString& text, Qt::TextFormat format)
{
    auto* label = new QLabel;
    label->setTextFormat(format);
    label->setText(text);
    label->setWordWrap(true);
    // A size below the body text, as small print.
    QFont font = label->font();
    // Relative to the label's own font, so the small print scales with it: 10 points become 8.5.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setWeight(QFont::Normal);
    label->setFont(font);
    // Takes the muted placeholder colour from the label's palette instead of a fixed grey, so that
    // it suits light and dark schemes.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

// Stacks the widgets in the given order, and the holder becomes their parent. The first one
// matters most: ZRSettingsContainer lines the section's label up with its text. The zero margins
// keep that first line at the very top of the content.
QWidget* column(std::initializer_list<QWidget*> widgets)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets) {
        // Wrapped texts take the column's width; controls keep their own.
        if (qobject_cast<QLabel*>(widget))
            layout->addWidget(widget);
        else
            layout->addWidget(widget, 0, Qt::AlignLeft);
    }
    return holder;
}

QWidget* reminderContent(QvDefaults* defaults)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("reminderRow"));
    auto* rowLayout = new QHBoxLayout(row);
    // The top margin of 6 counts when the section's label is placed: firstLineWidget goes from the
    // column (margin 0) to this row (margin 6) and on to the first menu, so the label is lowered
    // by the same 6 pixels.
    rowLayout->setContentsMargins(0, 6, 0, 6);
    rowLayout->addWidget(boundChoice({ QStringLiteral("g.reminder.begin"), QStringLiteral("g.reminder.end") },
        QStringLiteral("reminderEndOf"), defaults, &QvDefaults::reminderEndOf, &QvDefaults::setReminderEndOf,
        &QvDefaults::reminderEndOfChanged));
    rowLayout->addWidget(new QLabel(localizedText(QStringLiteral("g.reminder.of"))));
    rowLayout->addWidget(boundChoice(
        { QStringLiteral("g.reminder.week"), QStringLiteral("g.reminder.month"), QStringLiteral("g.reminder.quarter") },
        QStringLiteral("reminderPeriod"), defaults, &QvDefaults::reminderPeriod, &QvDefaults::setReminderPeriod,
        &QvDefaults::reminderPeriodChanged));
    rowLayout->addStretch(1);
    // Disabling the row disables both menus with it. The switch itself sits in the label column,
    // outside the row, so it can still be turned on again.
    const auto follow = [row, defaults] { row->setEnabled(defaults->reminderActive()); };
    follow();
    QObject::connect(defaults, &QvDefaults::reminderActiveChanged, row, follow);
    auto* content
        = column({ row, descriptionLabel(localizedText(QStringLiteral("g.reminder.description")), Qt::PlainText) });
    // column() aligns everything but labels to the left at its own width. Clearing that for the
    // row lets it fill the column, with the stretch at its end taking the spare space. This works
    // only after column() has put the row into its layout.
    content->layout()->setAlignment(row, Qt::Alignment());
    return content;
}

QWidget* updatesContent(QvDefaults* defaults, std::function<void()> checkForUpdates)
{
    auto* check = new QPushButton(localizedText(QStringLiteral("g.updates.check")));
    check->setObjectName(QStringLiteral("checkForUpdates"));
    // An empty std::function throws when called, so a click without a callback has to be caught
    // here; the button stays enabled and does nothing.
    QObject::connect(check, &QPushButton::clicked, check, [checkForUpdates = std::move(checkForUpdates)] {
        if (checkForUpdates)
            checkForUpdates();
    });
    QCheckBox* beta = boundCheckBox(localizedText(QStringLiteral("g.updates.beta")), QStringLiteral("beta"), defaults,
        &QvDefaults::beta, &QvDefaults::setBeta, &QvDefaults::betaChanged);
    // The description may carry inline markup (emphasis, links).
    QLabel* description = descriptionLabel(localizedText(QStringLiteral("g.updates.description")), Qt::MarkdownText);
    // This label opens its links by itself. The help link below leaves the option off, because
    // QLabel emits `linkActivated` only then.
    description->setOpenExternalLinks(true);
    auto* link = new QLabel;
    link->setObjectName(QStringLiteral("helpLink"));
    const QString site = quorvelWebSiteUrl();
    const QUrl help(site + QStringLiteral("/help?ref=app"));
    // Both values go into one arg() call on purpose. With two chained calls, an escape such as
    // "%2F" in the encoded address would be taken for the place marker %2. The HTML escaping keeps
    // quotes and ampersands from breaking the attribute or the text.
    link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                      .arg(help.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                          localizedText(QStringLiteral("g.updates.website")).toHtmlEscaped()));
    link->setTextFormat(Qt::RichText);
    QObject::connect(link, &QLabel::linkActivated, link, [help] { qvOpenUrl(help); });
    // Without a configured site there is nothing to link to.
    link->setVisible(!site.isEmpty());
    // The button comes first, so the section's title lines up with the button's text.
    return column({ check, beta, description, link });
}

} // namespace

ZRSettingsPane generalPreferencePane(std::function<void()> checkForUpdates)
{
    auto* container = new ZRSettingsContainer(zrPreferenceContentWidth);
    // Created on the container and shared by both sections. The switch and the row it governs
    // therefore listen to the same object: toggling the box sets the property, and the store's
    // change signal enables or disables the row.
    auto* defaults = new QvDefaults(container);
    QCheckBox* active = boundCheckBox(localizedText(QStringLiteral("g.reminder")), QStringLiteral("reminderActive"),
        defaults, &QvDefaults::reminderActive, &QvDefaults::setReminderActive, &QvDefaults::reminderActiveChanged);
    // The switch takes the place of a text label, so it lands in the label column, level with the
    // first menu of its row.
    container->addSection(active, reminderContent(defaults));
    container->addSection(
        localizedText(QStringLiteral("g.updates")), updatesContent(defaults, std::move(checkForUpdates)));
    return makePane(
        QStringLiteral("general"), QStringLiteral("g.general"), QStringLiteral("preferences-system"), container);
}

// The languages are asked for each time a pane is built; an existing pane keeps the list it was
// made with.
ZRSettingsPane ocrPreferencePane() { return ocrPreferencePane(availableRecognitionLanguages()); }

ZRSettingsPane ocrPreferencePane(QStringList languages)
{
    // Logged before the fallback is put in, so an empty list shows up as empty in the log.
    log().dump(languages.join(QStringLiteral(", ")));
    if (languages.isEmpty())
        languages = { defaultVisionLanguage };
    auto* container = new ZRSettingsContainer(zrPreferenceContentWidth);
    auto* defaults = new QvDefaults(container);

    auto* menu = new QComboBox;
    menu->setObjectName(QStringLiteral("visionLanguage"));
    menu->setAccessibleName(QString());
    // The title is for display only. The code travels as item data and is what gets stored, so a
    // change of interface language does not affect the setting.
    for (const QString& code : languages)
        menu->addItem(zrVisionLanguageName(code), code);
    // A stored language outside the list shows no item and stays stored until the user chooses.
    const auto show = [menu, defaults] {
        const QSignalBlocker blocker(menu);
        menu->setCurrentIndex(menu->findData(defaults->visionLanguage()));
    };
    show();
    // Reads the code from the chosen item's data, not from its visible text.
    QObject::connect(menu, &QComboBox::activated, defaults,
        [menu, defaults](int index) { defaults->setVisionLanguage(menu->itemData(index).toString()); });
    QObject::connect(defaults, &QvDefaults::visionLanguageChanged, menu, show);
    container->addSection(localizedText(QStringLiteral("g.ocr.sectionLanguage")), column({ menu }));

    container->addSection(localizedText(QStringLiteral("g.ocr.sectionOptions")),
        column({
            boundCheckBox(localizedText(QStringLiteral("g.ocr.guessLanguage")), QStringLiteral("visionGuessLanguage"),
                defaults, &QvDefaults::visionGuessLanguage, &QvDefaults::setVisionGuessLanguage,
                &QvDefaults::visionGuessLanguageChanged),
            boundCheckBox(localizedText(QStringLiteral("g.ocr.bestRecognition")), QStringLiteral("visionBest"),
                defaults, &QvDefaults::visionBestRecognition, &QvDefaults::setVisionBestRecognition,
                &QvDefaults::visionBestRecognitionChanged),
            boundCheckBox(localizedText(QStringLiteral("g.ocr.languageCorrection")),
                QStringLiteral("visionLangCorrection"), defaults, &QvDefaults::visionLanguageCorrection,
                &QvDefaults::setVisionLanguageCorrection, &QvDefaults::visionLanguageCorrectionChanged),
        }));
    return makePane(QStringLiteral("ocr"), QStringLiteral("g.ocr"), QStringLiteral("insert-text"), container);
}

// The boxes are worded as negatives and bound to "ignore" properties: a checked box stores true
// and means that the trigger is ignored.
ZRSettingsPane debugPreferencePane()
{
    auto* container = new ZRSettingsContainer(zrPreferenceContentWidth);
    auto* defaults = new QvDefaults(container);
    container->addSection(localizedText(QStringLiteral("Sync")),
        column({
            boundCheckBox(localizedText(QStringLiteral("No sync timer")), QStringLiteral("syncIgnoreTimeInterval"),
                defaults, &QvDefaults::quorvelSyncIgnoreTimeInterval, &QvDefaults::setQuorvelSyncIgnoreTimeInterval,
                &QvDefaults::quorvelSyncIgnoreTimeIntervalChanged),
            boundCheckBox(localizedText(QStringLiteral("No 'file change' trigger")),
                QStringLiteral("syncIgnoreFileChanges"), defaults, &QvDefaults::quorvelSyncIgnoreFileChanges,
                &QvDefaults::setQuorvelSyncIgnoreFileChanges, &QvDefaults::quorvelSyncIgnoreFileChangesChanged),
            boundCheckBox(localizedText(QStringLiteral("No 'window active' trigger")),
                QStringLiteral("syncIgnoreWindowActive"), defaults, &QvDefaults::quorvelSyncIgnoreWindowActive,
                &QvDefaults::setQuorvelSyncIgnoreWindowActive, &QvDefaults::quorvelSyncIgnoreWindowActiveChanged),
        }));
    return makePane(QStringLiteral("debug"), QStringLiteral("s.debug"), QStringLiteral("tools-report-bug"), container);
}

QList<ZRSettingsPane> zrApplicationPreferencePanes(bool debug, std::function<void()> checkForUpdates)
{
    // General has to stay first, because the window opens on the first pane that has content. The
    // callback is moved, as no other pane uses it.
    QList<ZRSettingsPane> panes { generalPreferencePane(std::move(checkForUpdates)) };
    if (debug)
        panes.append(debugPreferencePane());
    panes.append(ocrPreferencePane());
    return panes;
}

QString zrVisionLanguageName(const QString& code)
{
    // An empty code is replaced before the key is built, so it looks up "vision_en-US" and not a
    // bare "vision_".
    const QString language = code.isEmpty() ? defaultVisionLanguage : code;
    const QString key = QStringLiteral("vision_") + language;
    const std::optional<QString> named = localizedString(key);
    // A lookup that returns the key itself counts as not found; otherwise the menu could show a
    // raw "vision_de-DE" as a title.
    if (named && *named != key)
        return *named;
    return zrIcuLanguageDisplayName(language, QLocale()).value_or(QStringLiteral("English"));
}
