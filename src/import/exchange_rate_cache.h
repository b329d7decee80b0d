// The exchange-rate answers already fetched, one per day: in memory for the process and as one file
// per day in the folder "xchange" of the application's private data folder, which outlives it.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

/// Shared by every library of the process (the composition root makes one). Thread-safe: one lock
/// serialises every read and write of the memory cache and of the files.
class ExchangeRateCache {
public:
    /// A cache over the files of `folder` (made when the first answer is written).
    explicit ExchangeRateCache(QString folder);
    ExchangeRateCache(const ExchangeRateCache&) = delete;
    ExchangeRateCache& operator=(const ExchangeRateCache&) = delete;

    /// "<private data folder>/xchange".
    static QString defaultFolder();
    /// The day key of a date: "yyyy-MM-dd".
    static QString dayKey(const QDate& day);

    QString folder() const { return m_folder; }
    /// The answer of the day: from memory, else from the day's file (which then fills the memory).
    /// A file that is no valid answer counts as absent. `fromFile` tells where it came from.
    std::optional<QByteArray> answerForDay(const QString& dayKey, bool* fromFile = nullptr);
    /// Keeps a checked answer for the day in memory and writes it atomically to the day's file;
    /// false when the file cannot be written (the memory keeps it all the same).
    bool store(const QString& dayKey, const QByteArray& answer);

private:
    QString filePath(const QString& dayKey) const;

    const QString m_folder;
    std::mutex m_mutex;
    QHash<QString, QByteArray> m_memory;
};
