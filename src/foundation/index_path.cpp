/*
 * Splits a number into base-1000 digits and turns them into a folder chain and a file name,
 * creating the folders on request.
 */
#include "foundation/index_path.h"

#include "foundation/log.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

QStringList qvDigits(quint64 number, int base)
{
    ZIM_ASSERT(base >= 2);
    if (base < 2)
        return {};
    QStringList digits;
    // The body runs at least once, so 0 still has a digit and gives ["1", "0"].
    do {
        digits.prepend(QString::number(number % quint64(base)));
        number /= quint64(base);
    } while (number > 0);
    digits.prepend(QString::number(digits.size()));
    return digits;
}

std::optional<QString> qvNestedDirectoryURL(
    quint64 number, const QString& baseFolder, const QString& suffix, bool noCreate, QString* error)
{
    // 1234567 gives ["3", "1", "234", "567"]: the folder is 3/1/234 and the file 567 plus the
    // suffix. There are at least two parts, so takeLast has one to take.
    QStringList parts = qvDigits(number, 1000);
    const QString fileName = parts.takeLast() + suffix;
    const QString folder
        = QDir::cleanPath(QDir(baseFolder).absolutePath() + QLatin1Char('/') + parts.join(QLatin1Char('/')));
    if (!noCreate) {
        std::error_code code;
        std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), code);
        if (code) {
            if (error)
                *error = QStringLiteral("Could not create the folder %1: %2")
                             .arg(folder, QString::fromLocal8Bit(code.message().c_str()));
            return std::nullopt;
        }
    }
    return folder + QLatin1Char('/') + fileName;
}
