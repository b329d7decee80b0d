/*
 * Maps a fixed set of preference keys to typed getters, setters and change signals without caching
 * a value. Getters fetch through read() and convert the QVariant; setters pass theirs to
 * zrSetDefault(). The setters emit nothing themselves: the constructor subscribes to ZimDefaults,
 * and keyChanged() turns a reported key into its signal through the rows() table. Each key's text
 * therefore stands in a getter, a setter and the table, and the three must stay identical.
 */
#include "settings/qv_defaults.h"

#include "zimkit/defaults.h"

#include <array>

namespace {

// The signal is held as a member pointer, not bound to an object, so one static table serves all
// instances.
struct Row {
    const char* key;
    void (QvDefaults::*changed)();
};

// The change signal of each key.
const std::array<Row, 12>& rows()
{
    // The array size must match the number of rows. Too many rows do not compile; too few leave
    // trailing rows with null pointers that keyChanged() would still visit.
    static const std::array<Row, 12> table { {
        { "Beta", &QvDefaults::betaChanged },
        { "ReminderActive", &QvDefaults::reminderActiveChanged },
        { "ReminderEndOf", &QvDefaults::reminderEndOfChanged },
        { "ReminderPeriod", &QvDefaults::reminderPeriodChanged },
        { "LogVerbose", &QvDefaults::logVerboseChanged },
        { "SyncIgnoreTimeInterval", &QvDefaults::quorvelSyncIgnoreTimeIntervalChanged },
        { "SyncIgnoreFileChanges", &QvDefaults::quorvelSyncIgnoreFileChangesChanged },
        { "SyncIgnoreWindowActive", &QvDefaults::quorvelSyncIgnoreWindowActiveChanged },
        { "VisionLanguage", &QvDefaults::visionLanguageChanged },
        // Text recognition reads an unset key as false; the pane shows what recognition does.
        { "VisionGuessLanguage", &QvDefaults::visionGuessLanguageChanged },
        { "VisionBest", &QvDefaults::visionBestRecognitionChanged },
        { "VisionLangCorrection", &QvDefaults::visionLanguageCorrectionChanged },
    } };
    return table;
}

// The fallback replaces only an invalid QVariant; a stored false or 0 is valid and is kept.
QVariant read(const char* key, const QVariant& fallback)
{
    const QVariant value = zrDefaultsValue(QLatin1String(key));
    return value.isValid() ? value : fallback;
}

bool readBool(const char* key, bool fallback) { return zrDefaultsBoolFromValue(read(key, fallback)); }

// Goes through text, so numbers stored as strings work: " 15 " gives 15, while "abc" and "2.5" do
// not parse and give the fallback.
int readInt(const char* key, int fallback)
{
    const QVariant value = read(key, fallback);
    // A bool's text is "true" or "false", which toInt() rejects, so it is mapped to 1 or 0
    // beforehand.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : fallback;
}

void write(const char* key, const QVariant& value) { zrSetDefault(QLatin1String(key), value); }

} // namespace

QvDefaults::QvDefaults(QObject* parent)
    : QObject(parent)
{
    // With this object as receiver, Qt drops the connection when the object is destroyed.
    connect(&ZimDefaults::standard(), &ZimDefaults::valueChanged, this, &QvDefaults::keyChanged);
}

void QvDefaults::keyChanged(const QString& key)
{
    // The comparison is case-sensitive, and a key outside the table emits nothing.
    for (const Row& row : rows()) {
        if (key == QLatin1String(row.key))
            (this->*row.changed)();
    }
}

// The second argument counts only when the defaults give no value: beta is then false and
// reminderActive true.
bool QvDefaults::beta() const { return readBool("Beta", false); }
bool QvDefaults::reminderActive() const { return readBool("ReminderActive", true); }
int QvDefaults::reminderEndOf() const { return readInt("ReminderEndOf", 0); }
int QvDefaults::reminderPeriod() const { return readInt("ReminderPeriod", 0); }
bool QvDefaults::logVerbose() const { return readBool("LogVerbose", false); }
bool QvDefaults::quorvelSyncIgnoreTimeInterval() const { return readBool("SyncIgnoreTimeInterval", false); }
bool QvDefaults::quorvelSyncIgnoreFileChanges() const { return readBool("SyncIgnoreFileChanges", false); }
bool QvDefaults::quorvelSyncIgnoreWindowActive() const { return readBool("SyncIgnoreWindowActive", false); }
QString QvDefaults::visionLanguage() const { return read("VisionLanguage", QStringLiteral("en-US")).toString(); }
bool QvDefaults::visionGuessLanguage() const { return readBool("VisionGuessLanguage", true); }
bool QvDefaults::visionBestRecognition() const { return readBool("VisionBest", true); }
bool QvDefaults::visionLanguageCorrection() const { return readBool("VisionLangCorrection", true); }

void QvDefaults::setBeta(bool value) { write("Beta", value); }
void QvDefaults::setReminderActive(bool value) { write("ReminderActive", value); }
// Passed on without a range check; readInt() reads "-1" back as -1, so limits are the caller's to
// keep.
void QvDefaults::setReminderEndOf(int value) { write("ReminderEndOf", value); }
void QvDefaults::setReminderPeriod(int value) { write("ReminderPeriod", value); }
void QvDefaults::setLogVerbose(bool value) { write("LogVerbose", value); }
void QvDefaults::setQuorvelSyncIgnoreTimeInterval(bool value) { write("SyncIgnoreTimeInterval", value); }
void QvDefaults::setQuorvelSyncIgnoreFileChanges(bool value) { write("SyncIgnoreFileChanges", value); }
void QvDefaults::setQuorvelSyncIgnoreWindowActive(bool value) { write("SyncIgnoreWindowActive", value); }
void QvDefaults::setVisionLanguage(const QString& value) { write("VisionLanguage", value); }
void QvDefaults::setVisionGuessLanguage(bool value) { write("VisionGuessLanguage", value); }
void QvDefaults::setVisionBestRecognition(bool value) { write("VisionBest", value); }
void QvDefaults::setVisionLanguageCorrection(bool value) { write("VisionLangCorrection", value); }
