/*
 * Keeps raw answer bodies under their day key, in a hash in front of a folder of files. A lookup
 * tries the hash, then the file, and puts what it read into the hash, so a day's file is read with
 * success at most once per process. Storing fills the hash first and the file second. Both check
 * the key before they take the lock.
 */
#include "import/exchange_rate_cache.h"

#include "foundation/log.h"
#include "import/exchange_rate_answer.h"
#include "zimkit/file.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

// The key becomes a file name in filePath, so its shape is checked first: a key with a path
// separator never matches. The calendar is not consulted, only the pattern.
bool isDayKey(const QString& key)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return pattern.match(key).hasMatch();
}

} // namespace

ExchangeRateCache::ExchangeRateCache(QString folder)
    : m_folder(std::move(folder))
{
}

QString ExchangeRateCache::defaultFolder()
{
    return QDir(zrPrivateApplicationSupportFolder()).filePath(QStringLiteral("xchange"));
}

QString ExchangeRateCache::dayKey(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

QString ExchangeRateCache::filePath(const QString& dayKey) const { return QDir(m_folder).filePath(dayKey); }

std::optional<QByteArray> ExchangeRateCache::answerForDay(const QString& dayKey, bool* fromFile)
{
    if (fromFile)
        *fromFile = false;
    if (!isDayKey(dayKey))
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    if (const auto known = m_memory.constFind(dayKey); known != m_memory.cend())
        return *known;
    QFile file(filePath(dayKey));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most 1 MiB is read, the same bound the exchange-rate service sets for a body it stores,
    // so what it stored comes back whole.
    const QByteArray answer = file.read(1 << 20);
    if (!parseExchangeRateAnswer(answer)) {
        log().warn(QStringLiteral("#xchange The cached answer of %1 is no rate list; it is fetched again").arg(dayKey));
        return std::nullopt;
    }
    m_memory.insert(dayKey, answer);
    if (fromFile)
        *fromFile = true;
    return answer;
}

bool ExchangeRateCache::store(const QString& dayKey, const QByteArray& answer)
{
    if (!isDayKey(dayKey))
        return false;
    std::lock_guard lock(m_mutex);
    m_memory.insert(dayKey, answer);
    if (!zrMakeDirs(m_folder)) {
        log().warn(QStringLiteral("#xchange Cannot make the cache folder"));
        return false;
    }
    QSaveFile file(filePath(dayKey));
    // QSaveFile writes to a temporary file and puts it in place at commit(). After a short write
    // the commit is not reached, and the day's former file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(answer) != answer.size() || !file.commit()) {
        log().warn(QStringLiteral("#xchange Cannot write the cached answer of %1").arg(dayKey));
        return false;
    }
    log().trace(QStringLiteral("Writing cached data to %1").arg(dayKey));
    return true;
}
