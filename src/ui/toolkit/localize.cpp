/*
 * Loads a JSON string table and uses it to translate single texts, formats and whole widget trees.
 * zrLocalize walks from a widget through its children, actions and menus, looks up each text as a
 * key and writes the translation over it. Because the keys are overwritten, a mark on each widget
 * and action stops a second lookup. The table has to be loaded before the walk: the mark is set
 * even when no translation was found, so a later call does not try again.
 */
#include "ui/toolkit/localize.h"

#include "foundation/log.h"
#include "zimkit/string.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>

namespace {

// Marks what has been translated, so a second walk over a tree never translates a translation.
const char* const kLocalizedMark = "_zrLocalized";

// True only on the first call for an object. The mark is set before any text is translated, so a
// menu reached twice, from its button and again as a child, is handled once.
bool markOnce(QObject* object)
{
    if (object->property(kLocalizedMark).toBool())
        return false;
    object->setProperty(kLocalizedMark, true);
    return true;
}

// The setter runs only when the text changes, which spares texts without a translation its signals
// and repaints.
template <class Getter, class Setter> void localizeText(Getter get, Setter set)
{
    const QString text = get();
    if (text.isEmpty())
        return;
    const QString translated = localize(text);
    if (translated != text)
        set(translated);
}

// The object name as key, for labels and fields whose text cannot be its own key.
std::optional<QString> identifierText(const QWidget* widget)
{
    const QString identifier = widget->objectName();
    if (identifier.isEmpty())
        return std::nullopt;
    // A translation equal to the name counts as none, so the caller falls back to the shown text
    // as key.
    const auto translation = localizedString(identifier);
    if (!translation || *translation == identifier)
        return std::nullopt;
    return translation;
}

void localizeHeaders(QAbstractItemView* view)
{
    QAbstractItemModel* model = view->model();
    if (!model)
        return;
    const auto localizeSections = [model](Qt::Orientation orientation, int count) {
        for (int section = 0; section < count; ++section) {
            const QVariant title = model->headerData(section, orientation, Qt::DisplayRole);
            // Titles that are no strings, such as the section numbers a model gives by default,
            // are no keys.
            if (title.typeId() != QMetaType::QString)
                continue;
            const QString translated = localize(title.toString());
            if (translated != title.toString())
                model->setHeaderData(section, orientation, translated, Qt::DisplayRole);
        }
    };
    localizeSections(Qt::Horizontal, model->columnCount());
    if (qobject_cast<QTableView*>(view))
        localizeSections(Qt::Vertical, model->rowCount());
}

// Translates what the widget itself shows; its child widgets are left to zrLocalize. The class
// tests form one chain, so a widget takes just the first branch that fits, while tool tip, window
// title and actions are handled outside it.
void localizeOwnTexts(QWidget* widget)
{
    localizeText([widget] { return widget->toolTip(); }, [widget](const QString& t) { widget->setToolTip(t); });
    if (widget->isWindow())
        localizeText(
            [widget] { return widget->windowTitle(); }, [widget](const QString& t) { widget->setWindowTitle(t); });

    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        localizeText([menu] { return menu->title(); }, [menu](const QString& t) { menu->setTitle(t); });
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QMenu* menu = nullptr;
        if (auto* push = qobject_cast<QPushButton*>(button))
            menu = push->menu();
        else if (auto* tool = qobject_cast<QToolButton*>(button))
            menu = tool->menu();
        if (menu)
            zrLocalize(menu);
        const auto* tool = qobject_cast<QToolButton*>(button);
        // A tool button that shows only its icon keeps its text as it is. Without an icon Qt shows
        // the text even in this style, so it is translated.
        const bool imageOnly = tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull();
        if (!imageOnly)
            localizeText([button] { return button->text(); }, [button](const QString& t) { button->setText(t); });
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (const auto text = identifierText(label))
            label->setText(*text);
        else
            localizeText([label] { return label->text(); }, [label](const QString& t) { label->setText(t); });
    } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        localizeText(
            [field] { return field->placeholderText(); }, [field](const QString& t) { field->setPlaceholderText(t); });
        if (const auto text = identifierText(field))
            field->setText(*text);
        else
            localizeText([field] { return field->text(); }, [field](const QString& t) { field->setText(t); });
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        localizeText(
            [combo] { return combo->placeholderText(); }, [combo](const QString& t) { combo->setPlaceholderText(t); });
        // An editable box keeps its item texts and gets only its placeholders translated. Its line
        // edit is served here because descendsIntoChildren stops the walk at a combo box.
        if (!combo->isEditable()) {
            for (int i = 0; i < combo->count(); ++i)
                localizeText([combo, i] { return combo->itemText(i); },
                    [combo, i](const QString& t) { combo->setItemText(i, t); });
        } else if (QLineEdit* edit = combo->lineEdit()) {
            localizeText(
                [edit] { return edit->placeholderText(); }, [edit](const QString& t) { edit->setPlaceholderText(t); });
        }
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        localizeText([group] { return group->title(); }, [group](const QString& t) { group->setTitle(t); });
    } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            localizeText(
                [tabs, i] { return tabs->tabText(i); }, [tabs, i](const QString& t) { tabs->setTabText(i, t); });
            localizeText(
                [tabs, i] { return tabs->tabToolTip(i); }, [tabs, i](const QString& t) { tabs->setTabToolTip(i, t); });
        }
    } else if (auto* text = qobject_cast<QTextEdit*>(widget)) {
        localizeText(
            [text] { return text->placeholderText(); }, [text](const QString& t) { text->setPlaceholderText(t); });
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        localizeText(
            [plain] { return plain->placeholderText(); }, [plain](const QString& t) { plain->setPlaceholderText(t); });
    } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        localizeHeaders(view);
    }

    for (QAction* action : widget->actions())
        zrLocalize(action);
}

// Widgets whose children are their own machinery (editors, popups, scroll bars), not texts of
// the form: a combo box's line edit shows the current value, a spin box's its number.
bool descendsIntoChildren(const QWidget* widget)
{
    return !qobject_cast<const QComboBox*>(widget) && !qobject_cast<const QAbstractSpinBox*>(widget)
        && !qobject_cast<const QAbstractItemView*>(widget);
}

const QString kEllipsisDots = QStringLiteral("...");
const QString kEllipsis = QStringLiteral("\u2026");

// One "%..." directive of a string-table format at `pos` (just after the "%"): its argument index
// (-1 for the next one), its precision, its conversion and where the text goes on.
struct Directive {
    int argument = -1;
    int precision = -1;
    QChar conversion;
    qsizetype end = 0;
};

// Reads an optional position, precision and length in that order, then one conversion. For
// "%2$.1f" pos is at the 2: argument becomes 1, precision 1, conversion f, and end the index after
// the f. None means that no known directive stands here, and the caller then keeps the percent
// sign.
std::optional<Directive> readDirective(const QString& format, qsizetype pos)
{
    Directive directive;
    qsizetype i = pos;
    qsizetype digitsEnd = i;
    while (digitsEnd < format.size() && format.at(digitsEnd).isDigit())
        ++digitsEnd;
    // Digits count only when a $ follows. Without it i stays on the first digit, so a width as in
    // "%5d" fails the conversion test below.
    if (digitsEnd > i && digitsEnd < format.size() && format.at(digitsEnd) == QLatin1Char('$')) {
        directive.argument = format.mid(i, digitsEnd - i).toInt() - 1;
        i = digitsEnd + 1;
    }
    if (i < format.size() && format.at(i) == QLatin1Char('.')) {
        qsizetype p = i + 1;
        while (p < format.size() && format.at(p).isDigit())
            ++p;
        // "%.2f" gives 2; a point with no digits after it gives 0.
        directive.precision = format.mid(i + 1, p - i - 1).toInt();
        i = p;
    }
    // The length letters can be skipped because formatArgument reads integers as 64 bits: "%ld"
    // and "%d" give the same.
    while (i < format.size() && (format.at(i) == QLatin1Char('l') || format.at(i) == QLatin1Char('q')))
        ++i;
    if (i >= format.size())
        return std::nullopt;
    const QChar c = format.at(i);
    if (c != QLatin1Char('@') && c != QLatin1Char('d') && c != QLatin1Char('i') && c != QLatin1Char('u')
        && c != QLatin1Char('f'))
        return std::nullopt;
    directive.conversion = c;
    directive.end = i + 1;
    return directive;
}

// The conversion decides first, the type of the value only for "%@". Numbers go through the
// default locale, so 1234567 comes out as 1,234,567 in US English.
QString formatArgument(const QVariant& value, const Directive& directive)
{
    const QLocale locale;
    if (directive.conversion == QLatin1Char('f'))
        return locale.toString(value.toDouble(), 'f', directive.precision < 0 ? 6 : directive.precision);
    if (directive.conversion != QLatin1Char('@'))
        return locale.toString(value.toLongLong());
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return locale.toString(value.toLongLong());
    case QMetaType::Double:
        // Fifteen significant digits hide the rounding of binary fractions: 0.1 + 0.2 shows as
        // 0.3, not 0.30000000000000004.
        return locale.toString(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

} // namespace

bool zrLoadStringTable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log().warn(QStringLiteral("String table %1 cannot be read: %2").arg(path, file.errorString()));
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        log().warn(QStringLiteral("String table %1 cannot be parsed: %2").arg(path, error.errorString()));
        return false;
    }
    if (!document.isObject()) {
        log().warn(QStringLiteral("String table %1 is no JSON object").arg(path));
        return false;
    }
    // The entries are gathered here and handed over in one go at the end. An entry that is no text
    // is logged and skipped, and the load still succeeds.
    QHash<QString, QString> table;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString())
            table.insert(it.key(), it.value().toString());
        else
            log().warn(QStringLiteral("String table %1: the entry %2 is no text").arg(path, it.key()));
    }
    lcAddStrings(table);
    log().info(QStringLiteral("String table %1: %2 entries").arg(path).arg(table.size()));
    return true;
}

std::optional<QString> localizedString(const QString& key) { return lcLookup(key); }

QString localize(const QString& text)
{
    if (text.isEmpty())
        return text;
    const auto translation = localizedString(text);
    if (!translation)
        return text;
    // A table entry that maps "Open..." to itself still gives "Open…", which differs from the
    // text, so localizeText writes it.
    QString result = *translation;
    result.replace(kEllipsisDots, kEllipsis);
    return result;
}

QString localizedText(const QString& key) { return lc(key); }

QString localizedText(const QString& key, const QString& defaultText)
{
    const QString translation = lc(key);
    return translation == key ? defaultText : translation;
}

// Walks the format once and appends to result. Inserted arguments are not read again, so a percent
// sign inside one stays plain text.
QString localizedFormat(const QString& key, const QVariantList& arguments)
{
    const QString format = lc(key);
    QString result;
    result.reserve(format.size());
    int next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            result += c;
            continue;
        }
        if (format.at(i + 1) == QLatin1Char('%')) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        const auto directive = readDirective(format, i + 1);
        // Only the percent sign is copied here; the loop goes on with the character after it, so
        // "100 % sure" comes out unchanged.
        if (!directive) {
            result += c;
            continue;
        }
        // A numbered directive does not advance next: "%2$@ of %@" with the arguments 3 and 10
        // gives "10 of 3".
        const int index = directive->argument >= 0 ? directive->argument : next++;
        if (index >= 0 && index < arguments.size())
            result += formatArgument(arguments.at(index), *directive);
        // end is already past the directive and the loop adds 1, hence the - 1.
        i = directive->end - 1;
    }
    return result;
}

void zrLocalize(QAction* action)
{
    if (!action || !markOnce(action))
        return;
    // A tool tip that Qt derives from the text follows the text by itself; only an own one is translated.
    const QString derivedToolTip = QString(action->text()).remove(QLatin1Char('&'));
    // Compared before setText, while tool tip and text still belong together: "&Save" with the tip
    // "Save" counts as derived.
    const bool ownToolTip = action->toolTip() != derivedToolTip;
    localizeText([action] { return action->text(); }, [action](const QString& t) { action->setText(t); });
    if (ownToolTip)
        localizeText([action] { return action->toolTip(); }, [action](const QString& t) { action->setToolTip(t); });
    if (QMenu* menu = action->menu())
        zrLocalize(menu);
}

void zrLocalize(QWidget* widget)
{
    if (!widget)
        return;
    // The mark guards only the widget's own texts. The walk goes on into the children even when it
    // is set, so child widgets added since the last call are still reached.
    if (markOnce(widget))
        localizeOwnTexts(widget);
    if (!descendsIntoChildren(widget))
        return;
    for (QObject* child : widget->children()) {
        if (auto* childWidget = qobject_cast<QWidget*>(child))
            zrLocalize(childWidget);
    }
}
