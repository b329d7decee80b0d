/*
 * Finds the highest index by a depth-first search that tries larger numbers first and returns at
 * the first file it meets. It keeps no state and reads the folders afresh at each call.
 */
#include "library/nested_index_scan.h"

#include <QDir>

#include <algorithm>
#include <functional>

std::optional<qint64> highestNestedIndexOnDisk(const QString& clientFolder, const QString& extension)
{
    // Nested paths: a digit-count folder, one folder per further base-1000 digit, then the last
    // digit plus the extension as the file name. Highest first, backing out of empty folders.
    const auto numbered = [](const QStringList& names, const QString& suffix) {
        QList<qint64> values;
        for (const QString& name : names) {
            if (!name.endsWith(suffix))
                continue;
            const QString digits = name.left(name.size() - suffix.size());
            bool ok = false;
            const qint64 value = digits.toLongLong(&ok);
            // Converting the value back to text refuses spellings such as "007" or "+7", which
            // would otherwise count as a second name for 7.
            if (ok && value >= 0 && value < 1000 && QString::number(value) == digits)
                values.append(value);
        }
        std::sort(values.begin(), values.end(), std::greater<>());
        return values;
    };
    const std::function<std::optional<qint64>(const QDir&, int, qint64)> search
        = [&](const QDir& dir, int remaining, qint64 prefix) -> std::optional<qint64> {
        if (remaining == 1) {
            const QList<qint64> files = numbered(dir.entryList(QDir::Files), extension);
            if (files.isEmpty())
                return std::nullopt;
            // Each level adds one base-1000 digit: "2/1/0.dat" has prefix 1 and file 0, giving 1 *
            // 1000 + 0 = 1000.
            return prefix * 1000 + files.first();
        }
        for (qint64 digit : numbered(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QString())) {
            if (auto found = search(QDir(dir.filePath(QString::number(digit))), remaining - 1, prefix * 1000 + digit))
                return found;
        }
        return std::nullopt;
    };
    const QDir client(clientFolder);
    QList<qint64> counts = numbered(client.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QString());
    // More digits mean a larger index, so the first folder in descending order that holds a file
    // decides; an empty "3" falls back to "2".
    for (qint64 count : counts) {
        if (count < 1 || count > 7)
            continue;
        if (auto found = search(QDir(client.filePath(QString::number(count))), int(count), 0))
            return *found;
    }
    return std::nullopt;
}
