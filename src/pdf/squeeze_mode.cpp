/*
 * Converts compression modes to and from JSON and keeps the one process-wide list in force. At
 * start-up the stored default goes through `listFromJson`, which hands each record to `fromJson`,
 * and a list that reads completely is installed by `setPresets`. Lookups go through
 * `currentPresets`, which builds the built-in list when none is installed yet. An installed list
 * is not changed in place: the mutex guards only the pointer to it, so a reader can go on using
 * the list it fetched while another takes its place.
 */
#include "pdf/squeeze_mode.h"

#include "foundation/log.h"
#include "zimkit/defaults.h"
#include "zimkit/string.h"

#include <QMutex>
#include <QMutexLocker>

#include <array>
#include <limits>
#include <memory>
#include <utility>

namespace {

// In these three tables a text's position is the numeric value of its enum case, so they must keep
// the order of the enum declarations. The colour and method texts are also written into stored
// records, and changing one would make existing records unreadable.
const std::array<const char*, 3> colorsNames { "colors", "graytones", "blackAndWhite" };
const std::array<const char*, 2> methodNames { "best", "original" };
const std::array<const char*, 3> presetNames { "strong", "medium", "low" };

// Searches the table and casts the index found to the enum: "graytones" is found at 1 and gives
// the case with value 1, while "Graytones" matches nothing and gives none.
template <typename Enum, std::size_t N>
std::optional<Enum> caseFromName(const std::array<const char*, N>& names, const QString& name)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i]))
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

struct Presets {
    // Guards `modes`, the pointer; the vector behind it is const and is read without the lock.
    QMutex mutex;
    // Null until first use, so the titles are localised with the string table loaded by then.
    std::shared_ptr<const std::vector<SmartPDFSqueezeMode>> modes;
};

Presets& presetStore()
{
    // A function-local static is constructed on first call, and the language makes that safe when
    // several threads arrive together.
    static Presets store;
    return store;
}

std::shared_ptr<const std::vector<SmartPDFSqueezeMode>> currentPresets()
{
    Presets& store = presetStore();
    QMutexLocker locker(&store.mutex);
    // The built-in list is made with the lock held, so two first callers cannot both build it.
    // `builtInModes` must therefore not call `presets` or `preset`: the mutex is not recursive and
    // the thread would wait for itself.
    if (!store.modes)
        store.modes = std::make_shared<const std::vector<SmartPDFSqueezeMode>>(SmartPDFSqueezeMode::builtInModes());
    // The caller gets its own share of the list, which keeps it alive after the lock is released
    // even if `setPresets` replaces it.
    return store.modes;
}

// Returns false in every case, so a reader can report and leave in one statement. A null `error`
// means the caller does not want the reason.
bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// `out` is written only on success; a missing key and a value of the wrong kind give different
// reasons.
bool readText(const JsonObject& record, const QString& key, QString& out, QString* error)
{
    const JsonValue* value = record.find(key);
    if (!value)
        return fail(error, QStringLiteral("key \"%1\" not found").arg(key));
    if (!value->isString())
        return fail(error, QStringLiteral("\"%1\": expected a string").arg(key));
    out = value->toString();
    return true;
}

bool readInteger(const JsonObject& record, const QString& key, int& out, QString* error)
{
    const JsonValue* value = record.find(key);
    if (!value)
        return fail(error, QStringLiteral("key \"%1\" not found").arg(key));
    // The range is tested in 64 bits before narrowing, so 2147483648 is refused instead of
    // wrapping to a negative int.
    const std::optional<qint64> number = value->isNumber() ? value->toInt64() : std::nullopt;
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return fail(error, QStringLiteral("\"%1\": expected an integer").arg(key));
    out = int(*number);
    return true;
}

} // namespace

// `at` throws for a value outside the enum, where plain indexing would read past the table.
QString squeezeColorsName(SmartPDFSqueezeColors colors) { return QLatin1String(colorsNames.at(std::size_t(colors))); }

QString squeezeMethodName(SmartPDFSqueezeMethod method) { return QLatin1String(methodNames.at(std::size_t(method))); }

QString squeezePresetModeName(SmartPDFSqueezePresetModes mode)
{
    return QLatin1String(presetNames.at(std::size_t(mode)));
}

std::optional<SmartPDFSqueezeColors> squeezeColorsFromName(const QString& name)
{
    return caseFromName<SmartPDFSqueezeColors>(colorsNames, name);
}

std::optional<SmartPDFSqueezeMethod> squeezeMethodFromName(const QString& name)
{
    return caseFromName<SmartPDFSqueezeMethod>(methodNames, name);
}

std::optional<SmartPDFSqueezePresetModes> squeezePresetModeFromName(const QString& name)
{
    return caseFromName<SmartPDFSqueezePresetModes>(presetNames, name);
}

SmartPDFSqueezeMode::SmartPDFSqueezeMode(
    int dpi, int quality, SmartPDFSqueezeColors colors, SmartPDFSqueezeMethod method, QString id, QString title)
    : m_id(std::move(id))
    , m_title(std::move(title))
    , m_dpi(dpi)
    , m_quality(quality)
    , m_colors(colors)
    , m_method(method)
{
}

// Colours and method are written as their texts, not as numbers, which is the form `fromJson`
// looks up again. The title is written as held, already localised for a built-in mode.
JsonValue SmartPDFSqueezeMode::toJson() const
{
    return JsonObject {
        { QStringLiteral("id"), m_id },
        { QStringLiteral("title"), m_title },
        { QStringLiteral("dpi"), m_dpi },
        { QStringLiteral("quality"), m_quality },
        { QStringLiteral("colors"), squeezeColorsName(m_colors) },
        { QStringLiteral("method"), squeezeMethodName(m_method) },
    };
}

std::optional<SmartPDFSqueezeMode> SmartPDFSqueezeMode::fromJson(const JsonValue& record, QString* error)
{
    if (!record.isObject()) {
        fail(error, QStringLiteral("expected an object"));
        return std::nullopt;
    }
    const JsonObject& object = record.toObject();
    QString id;
    QString title;
    int dpi = 0;
    int quality = 0;
    QString colorsText;
    QString methodText;
    // The chain stops at the first key that fails, so `error` names that key alone and later ones
    // are not looked at.
    if (!readText(object, QStringLiteral("id"), id, error) || !readText(object, QStringLiteral("title"), title, error)
        || !readInteger(object, QStringLiteral("dpi"), dpi, error)
        || !readInteger(object, QStringLiteral("quality"), quality, error)
        || !readText(object, QStringLiteral("colors"), colorsText, error)
        || !readText(object, QStringLiteral("method"), methodText, error))
        return std::nullopt;
    // The text kind was checked above; this step refuses a string that names no case, such as
    // "grey".
    const std::optional<SmartPDFSqueezeColors> colors = squeezeColorsFromName(colorsText);
    if (!colors) {
        fail(error, QStringLiteral("\"colors\": not a colour case"));
        return std::nullopt;
    }
    const std::optional<SmartPDFSqueezeMethod> method = squeezeMethodFromName(methodText);
    if (!method) {
        fail(error, QStringLiteral("\"method\": not a method case"));
        return std::nullopt;
    }
    return SmartPDFSqueezeMode(dpi, quality, *colors, *method, id, title);
}

// An empty array is a valid list and gives an empty vector, which differs from the none returned
// for a failure.
std::optional<std::vector<SmartPDFSqueezeMode>> SmartPDFSqueezeMode::listFromJson(
    const QByteArray& utf8, QString* error)
{
    JsonParseError parseError;
    const std::optional<JsonValue> parsed = JsonValue::parse(utf8, &parseError);
    if (!parsed) {
        fail(error, parseError.toString());
        return std::nullopt;
    }
    if (!parsed->isArray()) {
        fail(error, QStringLiteral("expected an array"));
        return std::nullopt;
    }
    std::vector<SmartPDFSqueezeMode> modes;
    const JsonArray& records = parsed->toArray();
    for (std::size_t i = 0; i < records.size(); ++i) {
        QString reason;
        std::optional<SmartPDFSqueezeMode> mode = fromJson(records[i], &reason);
        if (!mode) {
            // The index counts from 0, so a second record without a resolution reports: record 1:
            // key "dpi" not found.
            fail(error, QStringLiteral("record %1: %2").arg(i).arg(reason));
            return std::nullopt;
        }
        modes.push_back(std::move(*mode));
    }
    return modes;
}

QByteArray SmartPDFSqueezeMode::listToJson(const std::vector<SmartPDFSqueezeMode>& modes)
{
    JsonArray records;
    records.reserve(modes.size());
    for (const SmartPDFSqueezeMode& mode : modes)
        records.push_back(mode.toJson());
    return JsonValue(std::move(records)).toJson();
}

// The identifiers are the preset names, so while these modes are in force `preset("medium")` gives
// 144 dpi at quality 50. Titles are localised at the time of the call.
std::vector<SmartPDFSqueezeMode> SmartPDFSqueezeMode::builtInModes()
{
    const auto mode = [](SmartPDFSqueezePresetModes id, const char* title, int dpi, int quality) {
        return SmartPDFSqueezeMode(dpi, quality, SmartPDFSqueezeColors::colors, SmartPDFSqueezeMethod::best,
            squeezePresetModeName(id), lc(QLatin1String(title)));
    };
    return {
        mode(SmartPDFSqueezePresetModes::strong, "Strong Compression", 72, 25),
        mode(SmartPDFSqueezePresetModes::medium, "Medium Compression", 144, 50),
        mode(SmartPDFSqueezePresetModes::low, "Low Compression", 300, 75),
    };
}

// The temporary pointer lives until the copy is complete, so a replacement at that moment cannot
// free the list being copied.
std::vector<SmartPDFSqueezeMode> SmartPDFSqueezeMode::presets() { return *currentPresets(); }

void SmartPDFSqueezeMode::setPresets(std::vector<SmartPDFSqueezeMode> modes)
{
    // The new list is allocated before locking, which keeps the locked part to a pointer exchange.
    // An empty list still gives a non-null pointer, so it stays in force and does not bring the
    // built-in modes back.
    auto replacement = std::make_shared<const std::vector<SmartPDFSqueezeMode>>(std::move(modes));
    Presets& store = presetStore();
    QMutexLocker locker(&store.mutex);
    store.modes = std::move(replacement);
}

std::optional<SmartPDFSqueezeMode> SmartPDFSqueezeMode::preset(const QString& id)
{
    // Holding the pointer keeps the list alive during the search; the mode found is returned as a
    // copy.
    const auto modes = currentPresets();
    for (const SmartPDFSqueezeMode& mode : *modes) {
        if (mode.id() == id)
            return mode;
    }
    return std::nullopt;
}

void setupSqueezeModeDefaults()
{
    // Both bytes and text are accepted and brought to UTF-8. A value of another type, or none at
    // all, returns early and leaves the modes as they are.
    const QVariant stored = zrDefaultsValue(QLatin1String(squeezeModeDefinitionsKey));
    QByteArray data;
    if (stored.typeId() == QMetaType::QByteArray)
        data = stored.toByteArray();
    else if (stored.typeId() == QMetaType::QString)
        data = stored.toString().toUtf8();
    else
        return;
    QString error;
    std::optional<std::vector<SmartPDFSqueezeMode>> modes = SmartPDFSqueezeMode::listFromJson(data, &error);
    // One unreadable record rejects the whole stored list, so stored and built-in modes are never
    // mixed.
    if (!modes) {
        log().warn(QStringLiteral("Squeeze mode read error: ") + error);
        return;
    }
    SmartPDFSqueezeMode::setPresets(std::move(*modes));
}
