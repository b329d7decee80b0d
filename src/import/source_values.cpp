/*
 * Everything shown or allowed for a source here starts from one cleaned absolute path, which each
 * call derives afresh from the record.
 */
#include "import/source_values.h"

#include "model/schema.h"

#include <QDir>
#include <QFileInfo>

QString sourceFolderPath(const SourceSchema& source)
{
    const QString path = source.folderPath();
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QDir(path).absolutePath());
}

QString sourceSubTitle(const SourceSchema& source)
{
    const QString path = sourceFolderPath(source);
    if (path.isEmpty())
        return {};
    const QString home = QDir::cleanPath(QDir::homePath());
    // The added slash keeps sibling folders apart: with the home /home/u, /home/u/In becomes ~/In
    // and /home/u2/In stays whole. A home of / is left out because it is no useful prefix.
    if (home != QStringLiteral("/") && (path == home || path.startsWith(home + QLatin1Char('/'))))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

bool sourceCanDeleteAfterImport(const SourceSchema& source)
{
    if (source.deleteAfterImport())
        return true;
    const QString path = sourceFolderPath(source);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    // Hidden entries (names beginning with ".") do not count; QDir::Hidden is left out on purpose.
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty();
}
