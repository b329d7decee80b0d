/*
 * Turns selected defaults into log lines and gives settings forms one store to edit. The dump over
 * a settings object merges registered and stored values, then passes the map to the other dump,
 * which walks the fixed key list and formats each value found. The controller reads and writes its
 * own QSettings directly and signals only real changes.
 */
#include "library/shared_defaults.h"

#include "foundation/log.h"
#include "zimkit/defaults.h"

#include <QDebug>

QStringList dumpedDefaultsKeys()
{
    return { QStringLiteral("AppUserDefaultsVersion"), QStringLiteral("VisionLanguage"), QStringLiteral("VisionBest"),
        QStringLiteral("VisionLangCorrection"), QStringLiteral("languages"), QStringLiteral("OCREngine"),
        QStringLiteral("SqueezeMode"), QStringLiteral("LimitPageSize"), QStringLiteral("SaveAsPDFA"),
        QStringLiteral("InsertNewPagesOnTop"), QStringLiteral("SaveAsPDFLinearized") };
}

QString defaultsValueDescription(const QVariant& value)
{
    // Elements go through this function again, so nested lists keep their brackets: 1 and the list
    // (true, a) give "(1, (true, a))".
    if (value.metaType().id() == QMetaType::QStringList || value.metaType().id() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant& element : value.toList())
            parts.append(defaultsValueDescription(element));
        return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.canConvert<QString>())
        return value.toString();
    QString text;
    // For types without a text conversion, such as maps. The temporary QDebug writes into `text`
    // when the statement ends, before the return.
    QDebug(&text).noquote() << value;
    return text;
}

void dump(const QVariantMap& dictionaryRepresentation)
{
    for (const QString& key : dumpedDefaultsKeys()) {
        const auto found = dictionaryRepresentation.constFind(key);
        const QString value
            = found == dictionaryRepresentation.constEnd() ? QStringLiteral("nil") : defaultsValueDescription(*found);
        ZimLog::sharedObject().logLevel(ZimLogLevelInfo, __FILE__, "dump()", __LINE__, std::nullopt,
            QStringLiteral("  ") + key + QStringLiteral(" = ") + value);
    }
}

void dump(const QSettings& defaults)
{
    // Like the platform's dictionary representation: registered values, overridden by stored ones.
    QVariantMap snapshot = zrRegisteredDefaults();
    // Inserting replaces the registered value, so stored ones must come second to win.
    for (const QString& key : defaults.allKeys())
        snapshot.insert(key, defaults.value(key));
    dump(snapshot);
}

AppSharedUserDefaultsController::AppSharedUserDefaultsController(QObject* parent)
    : QObject(parent)
{
}

AppSharedUserDefaultsController::AppSharedUserDefaultsController(const QVariantMap&, QObject* parent)
    : AppSharedUserDefaultsController(parent)
{
}

QVariant AppSharedUserDefaultsController::value(const QString& key) const { return m_defaults.value(key); }

void AppSharedUserDefaultsController::setValue(const QString& key, const QVariant& value)
{
    // An unset key reads as an invalid value, so equality alone could mistake it for a stored one;
    // hence the `contains` test.
    if (m_defaults.value(key) == value && m_defaults.contains(key))
        return;
    m_defaults.setValue(key, value);
    // Sent after storing, so a directly connected slot that calls value() reads the new value.
    Q_EMIT valueChanged(key, value);
}
