/*
 * Brings the stored settings to the current layout at start and then keeps the language setting up
 * to date. setupDefaults runs the upgrade if the stored version is below 2, registers the
 * fallbacks, and last adds an observer that stores language changes. Registering supplies a
 * fallback, while zrSetDefault stores a value, and the upgrade uses the first to feed the second.
 * The settings are dumped before and after, so the log shows both states.
 */
#include "app/user_defaults_setup.h"

#include "foundation/log.h"
#include "foundation/notification_center.h"
#include "library/shared_defaults.h"
#include "pdf/squeeze_mode.h"
#include "zimkit/defaults.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSettings>
#include <QThread>

#include <vector>

namespace {

QString key(const char* name) { return QLatin1String(name); }

// The line comes from the caller, because __LINE__ in here would name this function for every
// message.
void logInfo(const QString& message, int line)
{
    ZimLog::sharedObject().logLevel(ZimLogLevelInfo, __FILE__, "setupDefaults()", line, std::nullopt, message);
}

// Stores whatever reading yields, even if nothing was stored before.
void writeBackBool(const char* name) { zrSetDefault(key(name), zrDefaultsBool(key(name))); }

void writeBackText(const char* name)
{
    // A setting with neither a stored value nor a fallback is skipped, so it does not turn into a
    // stored empty text.
    const QVariant value = zrDefaultsValue(key(name));
    if (value.isValid() && !value.isNull())
        zrSetDefault(key(name), value.toString());
}

void upgradeToVersion2()
{
    // The version goes first, so an upgrade cut short is never run twice.
    zrSetDefault(key(QvDefaultsKey::appUserDefaultsVersion), 2);
    // Must come before the write-backs below, which read through these fallbacks: with no language
    // stored, "en-US" is what gets written for visionLanguage.
    zrRegisterDefaults({
        { key(QvDefaultsKey::sidebarVisible), true },
        { key(QvDefaultsKey::visionGuessLanguage), true },
        { key(QvDefaultsKey::visionBest), true },
        { key(QvDefaultsKey::visionLangCorrection), false },
        { key(QvDefaultsKey::visionLanguage), QStringLiteral("en-US") },
        { key(QvDefaultsKey::languages), QStringLiteral("eng") },
    });
    // Values (fallbacks included) become stored values of the new layout.
    writeBackBool(QvDefaultsKey::sidebarVisible);
    writeBackBool(QvDefaultsKey::visionBest);
    writeBackBool(QvDefaultsKey::visionLangCorrection);
    writeBackText(QvDefaultsKey::visionLanguage);
    zrSetDefault(key(QvDefaultsKey::ocrEngine), zrDefaultsInt(key(QvDefaultsKey::ocrEngine)));
    writeBackText(QvDefaultsKey::languages);
    writeBackBool(QvDefaultsKey::screenshotOrderOut);
    writeBackText(QvDefaultsKey::squeezeMode);
    // The definitions may be bytes or text and are stored back in the type they have, where
    // writeBackText would turn bytes into a string. Other types are left untouched.
    const QVariant definitions = zrDefaultsValue(key(QvDefaultsKey::squeezeModeDefinitions));
    if (definitions.typeId() == QMetaType::QByteArray || definitions.typeId() == QMetaType::QString)
        zrSetDefault(key(QvDefaultsKey::squeezeModeDefinitions), definitions);
}

void storeLanguages(const QVariant& object)
{
    const QString languages = key(QvDefaultsKey::languages);
    // An empty notification object means "no choice": the stored value is removed and not replaced
    // by an empty text.
    if (!object.isValid() || object.isNull()) {
        zrRemoveDefault(languages);
        return;
    }
    // Only a text is a language setting; anything else would be stored as an unreadable value.
    if (object.typeId() != QMetaType::QString) {
        log().warn(QStringLiteral("Languages notification ignored: its object is a %1, not a text")
                       .arg(QString::fromLatin1(object.metaType().name())));
        return;
    }
    zrSetDefault(languages, object.toString());
}

void addLanguagesObserver()
{
    // The tokens are held in a static list until the process ends. The mutex guards only this list
    // and is taken after the observer has been added.
    static QMutex mutex;
    static std::vector<QVObserverToken> observers;
    QVObserverToken token
        = QVNotificationCenter::defaultCenter().addObserver(ZimOCRDidUpdateLanguages(), [](const QVNotification& note) {
              // A notification may be posted from any thread, but the setting is written on the
              // main one. The object is copied into the queued call, since `note` is gone by the
              // time it runs. Without an application object there is no loop to queue on, so the
              // value is stored at once.
              QCoreApplication* app = QCoreApplication::instance();
              if (!app || QThread::currentThread() == app->thread())
                  storeLanguages(note.object);
              else
                  QMetaObject::invokeMethod(
                      app, [object = note.object] { storeLanguages(object); }, Qt::QueuedConnection);
          });
    QMutexLocker locker(&mutex);
    observers.push_back(std::move(token));
}

} // namespace

QString ZimOCRDidUpdateLanguages() { return QStringLiteral("ZimOCRDidUpdateLanguages"); }

void setupDefaults()
{
    logInfo(QStringLiteral("Setup user defaults"), __LINE__);
    dump(QSettings());
    // A stored version of 1 runs the upgrade, which sets 2, so the next start passes over it.
    if (zrDefaultsInt(key(QvDefaultsKey::appUserDefaultsVersion)) < 2)
        upgradeToVersion2();
    // Registered at every start, because the upgrade's own list is set only in the run that
    // upgrades.
    zrRegisterDefaults({
        { key(QvDefaultsKey::sidebarVisible), true },
        { key(QvDefaultsKey::visionBest), true },
        { key(QvDefaultsKey::visionLangCorrection), false },
        { key(QvDefaultsKey::languages), QStringLiteral("eng") },
        { key(QvDefaultsKey::limitPageSize), 0 },
    });
    ZimDefaults::standard().synchronize();
    logInfo(QStringLiteral("Setup user defaults (after updates)"), __LINE__);
    dump(QSettings());
    setupSqueezeModeDefaults();
    // Read straight from QSettings to learn what is really stored. With "deu" stored the fallback
    // becomes "deu"; with nothing stored it stays "eng".
    const QVariant languages = QSettings().value(key(QvDefaultsKey::languages));
    zrRegisterDefaults(
        { { key(QvDefaultsKey::languages), languages.isValid() ? languages.toString() : QStringLiteral("eng") } });
    // Comes last, so the observer added here cannot store a language while the upgrade is still
    // rewriting it.
    addLanguagesObserver();
}
