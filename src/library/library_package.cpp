/*
 * Decides which folders count as libraries, whether one path lies inside another, and what the
 * package README and library URL look like. The functions are free and share no state, except that
 * the site address is read from the user settings at each call. They build on one another: the
 * folder test falls back to the old-format test, the link-resolving containment test runs the
 * textual one first, and the README writer takes its text from the function above it.
 */
#include "library/library_package.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

QString quorvelWebSiteUrl()
{
    // A setting, so a build for a real site needs no code change; trailing "/" dropped so
    // paths can be appended.
    QString site
        = QSettings().value(QStringLiteral("ProductWebSite"), QStringLiteral("https://quorvel.example")).toString();
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

bool isIdentifierText(QStringView text, qsizetype maxLength)
{
    // The letters i, l, o and s are left out, as are capitals, dots and slashes, so "..", "a/b"
    // and "ABC" are refused.
    static constexpr QStringView alphabet = u"0123456789abcdefghjkmnpqrtuvwxyz";
    if (text.isEmpty() || text.size() > maxLength)
        return false;
    for (QChar c : text) {
        if (!alphabet.contains(c))
            return false;
    }
    return true;
}

QUrl libraryUrlForPath(const QString& packagePath)
{
    // Cleaning removes a trailing slash except on the root, so the step below adds exactly one:
    // "/a/b/../Lib.quorvel" gives "/a/Lib.quorvel/".
    QString path = QDir::cleanPath(QFileInfo(packagePath).absoluteFilePath());
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QUrl::fromLocalFile(path);
}

bool isLibraryPackageFolder(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return false;
    // The name alone is enough, so an empty folder called "X.quorvel" counts; the content is
    // looked at only when the suffix differs.
    return info.fileName().endsWith(QLatin1Char('.') + LibraryPackage::packageExtension.toString())
        || QFileInfo::exists(QDir(path).filePath(LibraryPackage::infoFileName.toString()))
        || isOldLibraryPackageFolder(path);
}

bool isOldLibraryPackageFolder(const QString& path)
{
    // Old packages often carry no extension of ours, so only their content tells them apart.
    return !path.isEmpty() && QFileInfo(path).isDir()
        && QFileInfo::exists(QDir(path).filePath(LibraryPackage::oldDatabaseName.toString()));
}

bool pathLiesUnder(const QString& path, const QString& base)
{
    // Cleaning folds ".." before the comparison, so "/lib/../etc" is compared as "/etc" and does
    // not count as below "/lib".
    const QString cleanPath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString cleanBase = QDir::cleanPath(QFileInfo(base).absoluteFilePath());
    if (cleanPath == cleanBase)
        return true;
    // The slash keeps "/data/lib2" from passing as a child of "/data/lib". The root already ends
    // in one, and doubling it would match nothing.
    const QString prefix = cleanBase.endsWith(QLatin1Char('/')) ? cleanBase : cleanBase + QLatin1Char('/');
    return cleanPath.startsWith(prefix);
}

bool resolvedPathLiesUnder(const QString& path, const QString& base)
{
    if (!pathLiesUnder(path, base))
        return false;
    const QString resolvedBase = QFileInfo(base).canonicalFilePath();
    if (resolvedBase.isEmpty())
        return !QFileInfo(base).isSymLink(); // nothing exists yet, so no link can lead elsewhere
    // A path about to be created has no canonical form yet, so the walk goes up to the nearest
    // part that exists. With "/lib/assets" linking to "/other", "/lib/assets/1/0.pdf" stops at
    // "/lib/assets", resolves to "/other" and is refused.
    QString probe = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // exists() follows links and is false for a dangling one; the link test stops the walk there,
    // and its empty canonical path then gives false.
    while (!QFileInfo::exists(probe) && !QFileInfo(probe).isSymLink()) {
        const QString parent = QFileInfo(probe).absolutePath();
        if (parent == probe)
            return false;
        probe = parent;
    }
    const QString resolved = QFileInfo(probe).canonicalFilePath();
    return !resolved.isEmpty() && pathLiesUnder(resolved, resolvedBase);
}

QString readmeFileText()
{
    // 52 is the length of the warning line, so the frame lines up with it.
    const QString stars(52, QLatin1Char('*'));
    const QStringList lines {
        stars,
        QStringLiteral("*** DO NOT MODIFY FILES IN THIS FOLDER MANUALLY! ***"),
        stars,
        QString(),
        QStringLiteral("This is a library package from Quorvel Space. "),
        QString(),
        QStringLiteral("Technical details can be found here: "),
        QString(),
        quorvelWebSiteUrl() + QStringLiteral("/docs"),
        QString(),
        QStringLiteral("All data in this package is managed by the Quorvl Space application, "),
        QStringLiteral("so please do not change anything manually as this will cause "),
        QStringLiteral("data corruption and may result in data loss!"),
    };
    return lines.join(QLatin1Char('\n'));
}

void writeReadmeFile(const std::optional<QString>& packagePath)
{
    if (!packagePath)
        return;
    // The data goes to a temporary file that takes the final name in commit(), so a failure before
    // that leaves an earlier README as it was.
    QSaveFile file(QDir(*packagePath).filePath(LibraryPackage::readmeFileName.toString()));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(readmeFileText().toUtf8());
    file.commit();
}
