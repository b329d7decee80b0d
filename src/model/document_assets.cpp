/*
 * Connects a document's two stored "asset:" references with the files of its library, and works
 * out the names under which documents are exported. Reads go from reference to path to bytes, and
 * each step passes on "none" when the one before gave nothing; writes store the bytes first and
 * set the reference afterwards. Export names start as a rendered template, are cleaned and then
 * numbered against each other. The numbered names stay in a process-wide table behind a mutex,
 * which promisedFileName asks before it renders anything, so a single lookup agrees with the last
 * list made.
 */
#include "model/document_assets.h"

#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "model/document_library.h"
#include "model/document_template_record.h"
#include "model/library_environment.h"
#include "model/schema.h"
#include "settings/token.h"
#include "zimkit/string.h"
#include "zimkit/zim.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSaveFile>
#include <QSet>

#include <mutex>

namespace {

// The setters test this prefix alone. Whether the rest of a reference can be parsed shows later,
// when fileOf asks the library.
const QString kAssetScheme = QStringLiteral("asset:");

QString reference(const DocumentSchema& document, const QString& key)
{
    return document.isAbsent(key) ? QString() : document.textValue(key);
}

// Clears on none and on a null text alike. An empty text that is not null does not begin with
// "asset:", so it is logged and the old reference stays.
void setReference(
    DocumentSchema& document, const QString& key, const std::optional<QString>& url, const QString& logText)
{
    if (!url || url->isNull()) {
        document.setValue(key, QVariant());
        return;
    }
    if (!url->startsWith(kAssetScheme)) {
        log().warn(logText + *url);
        return;
    }
    document.setValue(key, *url);
}

// The library must be able to parse the reference before it is asked for a path, so a malformed
// reference gives none instead of a path built from it.
std::optional<QString> fileOf(const DocumentSchema& document, const QString& ref)
{
    if (ref.isEmpty())
        return std::nullopt;
    const std::shared_ptr<ZRDocumentLibrary> library = zrDocumentLibrary(document.context());
    if (!library || !library->assetInfoFromAssetUrl(ref))
        return std::nullopt;
    return library->fileUrlForAssetUrl(ref);
}

// A missing path is the normal case of a document without a file and is not logged; only a file
// that fails to open or read is.
std::optional<QByteArray> dataOf(const std::optional<QString>& path, const QString& logText)
{
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        log().warn(logText + file.errorString());
        return std::nullopt;
    }
    QByteArray data = file.readAll();
    // readAll cannot report a failure itself, so without this test a partly read file would pass
    // for the whole one.
    if (file.error() != QFileDevice::NoError) {
        log().warn(logText + file.errorString());
        return std::nullopt;
    }
    return data;
}

// An empty but present byte array is still written, as a file of zero bytes; only none is refused.
bool writeAtomically(const std::optional<QByteArray>& data, const QString& path, const QString& logText)
{
    if (!data)
        return false;
    QSaveFile file(path);
    // The order matters: commit, which puts the new file in place of the old, runs only after a
    // complete write. On an earlier failure a file already at the path keeps its contents.
    if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size() || !file.commit()) {
        log().warn(logText + file.errorString());
        return false;
    }
    return true;
}

// The setter decides which of the two references gets the new asset. It runs only after the store
// has returned a URL, so a failed store leaves the old reference in place.
void storeWithData(DocumentSchema& document, const QByteArray& data, const std::optional<QString>& name,
    const QString& mime, void (*setter)(DocumentSchema&, const std::optional<QString>&))
{
    const std::shared_ptr<ZRDocumentLibrary> library = zrDocumentLibrary(document.context());
    if (!library)
        return;
    if (const std::optional<QString> url = library->assetStoreLocally(data, name, mime))
        setter(document, *url);
}

// The unique-name memory of the last uniquePromisedFileNames call, by document uid.
std::mutex g_namesMutex;
// Hold g_namesMutex for as long as the table or an iterator into it is in use.
QHash<QString, QString>& uniqueNames()
{
    static QHash<QString, QString> names;
    return names;
}

QString uidKey(const DocumentSchema& document)
{
    const QString uid = document.uid();
    return uid.isNull() ? QStringLiteral("") : uid;
}

// A new identifier is not written back to the document, so a later call for a document without a
// uid asks for another one.
QString uidOrNewIdentifier(const DocumentSchema& document)
{
    const QString uid = document.uid();
    return uid.isEmpty() ? qvUUID() : uid;
}

// Rendered export paths come from templates and record values that users and other machines wrote:
// nothing may climb out of the export folder or name a hidden or empty file.
QString relativePathComponents(const QString& path)
{
    QStringList kept;
    // "/../Scan//./Bill" splits into "", "..", "Scan", "", "." and "Bill", of which "Scan/Bill" is
    // left. Dropping the first empty piece is what makes an absolute path relative.
    for (const QString& component : path.split(QLatin1Char('/')))
        if (!component.isEmpty() && component != QLatin1String(".") && component != QLatin1String(".."))
            kept.append(component);
    return kept.join(QLatin1Char('/'));
}

bool lastComponentEmpty(const QString& path) { return path.isEmpty() || path.endsWith(QLatin1Char('/')); }

// Removes one extension only: "Bill.PDF" becomes "Bill", but "a.pdf.pdf" becomes "a.pdf".
QString stripPdfExtension(const QString& name)
{
    return name.toLower().endsWith(QLatin1String(".pdf")) ? name.left(name.size() - 4) : name;
}

} // namespace

QString qvAsset(const DocumentSchema& document) { return reference(document, QStringLiteral("asset")); }

QString qvAssetOriginal(const DocumentSchema& document) { return reference(document, QStringLiteral("assetOriginal")); }

void setQvAsset(DocumentSchema& document, const std::optional<QString>& assetUrl)
{
    setReference(document, QStringLiteral("asset"), assetUrl, QStringLiteral("Invalid qvAsset URL: "));
}

void setQvAssetOriginal(DocumentSchema& document, const std::optional<QString>& assetUrl)
{
    setReference(document, QStringLiteral("assetOriginal"), assetUrl, QStringLiteral("Invalid qvAssetOriginal URL: "));
}

std::optional<QString> qvAssetFileUrl(const DocumentSchema& document) { return fileOf(document, qvAsset(document)); }

std::optional<QString> qvAssetOriginalFileUrl(const DocumentSchema& document)
{
    return fileOf(document, qvAssetOriginal(document));
}

// Goes from the media type in the asset's info to a type identifier and from there to an
// extension; the name of the stored file plays no part.
std::optional<QString> qvAssetOriginalPathExtension(const DocumentSchema& document)
{
    const QString ref = qvAssetOriginal(document);
    const std::shared_ptr<ZRDocumentLibrary> library = zrDocumentLibrary(document.context());
    if (ref.isEmpty() || !library)
        return std::nullopt;
    const std::optional<ZRAssetUrlInfo> info = library->assetInfoFromAssetUrl(ref);
    if (!info)
        return std::nullopt;
    const std::optional<QString> uti = Zim::utiForMIME(info->type);
    return uti ? Zim::filenameExtensionForUTI(*uti) : std::nullopt;
}

std::optional<QByteArray> qvAssetData(const DocumentSchema& document)
{
    return dataOf(qvAssetFileUrl(document), QStringLiteral("qvAssetData Error reading file: "));
}

std::optional<QByteArray> qvAssetOriginalData(const DocumentSchema& document)
{
    return dataOf(qvAssetOriginalFileUrl(document), QStringLiteral("qvAssetOriginalData Error reading file: "));
}

// The source is read completely before the target is opened, so a read error returns false and
// leaves the target path untouched.
bool copyFileToPath(const DocumentSchema& document, const QString& path)
{
    return writeAtomically(qvAssetData(document), path, QStringLiteral("copyFile Error copying file (copyFile): "));
}

bool copyOriginalFileToPath(const DocumentSchema& document, const QString& path)
{
    return writeAtomically(qvAssetOriginalData(document), path,
        QStringLiteral("copyOriginalFile Error copying file (copyOriginalFile): "));
}

void qvAssetSetObjCWithData(
    DocumentSchema& document, const QByteArray& data, const std::optional<QString>& name, const QString& mime)
{
    storeWithData(document, data, name, mime, &setQvAsset);
}

void qvAssetOriginalSetObjCWithData(
    DocumentSchema& document, const QByteArray& data, const std::optional<QString>& name, const QString& mime)
{
    storeWithData(document, data, name, mime, &setQvAssetOriginal);
}

void storeAssetAsync(DocumentSchema& document, const QByteArray& data, const std::optional<QString>& name,
    const std::optional<QString>& type, std::function<void(bool)> done)
{
    const std::shared_ptr<ZRDocumentLibrary> library = zrDocumentLibrary(document.context());
    if (!library) {
        if (done)
            done(false);
        return;
    }
    // Only the context (a QObject) and the record's id are kept: the document may be deleted, or its
    // library closed, before the bytes are on disk.
    QPointer<ObjectContext> context = document.context();
    const ObjectId id = document.objectId();
    library->assetStoreLocallyAsync(data, name, type, [context, id, done](std::optional<QString> url) {
        bool applied = false;
        if (url && context) {
            // The record is looked up again by its id. A deleted record or one of another type
            // gives a null pointer here, and `done` then gets false.
            if (auto* target = dynamic_cast<DocumentSchema*>(context->existingObject(id))) {
                setQvAsset(*target, *url);
                applied = true;
            }
        }
        // Reached on every outcome, so a caller waiting for `done` also hears of a failed store or
        // a vanished document.
        if (done)
            done(applied);
    });
}

QString promisedFileNameTorso(const DocumentSchema& document)
{
    const std::shared_ptr<ZRDocumentLibrary> library = zrDocumentLibrary(document.context());
    const std::optional<QString> storedTemplate = library ? library->exportTemplateText() : std::nullopt;
    std::optional<QString> rendered;
    // An absent template and an empty one both leave `rendered` unset, which leads to the fixed
    // name below.
    if (storedTemplate && !storedTemplate->isEmpty())
        rendered = ZRToken::filePathForObject(ZRDocumentTemplateRecord(document), storedTemplate);
    QString torso
        = rendered ? stringBySanitizingFileNameAcceptFolderSlashes(relativePathComponents(*rendered)) : QString();
    if (torso.isEmpty())
        return QStringLiteral("quorvel-export");
    // Callers append ".pdf" themselves, so a template that already ends in it would otherwise give
    // "Bill.pdf.pdf".
    torso = stripPdfExtension(torso);
    // "Scan/.pdf" would leave a hidden, empty-named file: the uid names it instead.
    if (lastComponentEmpty(torso))
        torso += uidOrNewIdentifier(document);
    return torso;
}

QString promisedFileName(const DocumentSchema& document)
{
    {
        // The lock covers just the lookup. Rendering the template below happens without it, and
        // the name found is returned as a copy.
        std::lock_guard lock(g_namesMutex);
        const auto it = uniqueNames().constFind(uidKey(document));
        if (it != uniqueNames().cend())
            return *it;
    }
    return promisedFileNameTorso(document) + QStringLiteral(".pdf");
}

QStringList uniquePromisedFileNamesForDocumentEntities(const QList<DocumentSchema*>& documents, bool withoutFolder)
{
    {
        // Cleared first, so that promisedFileName in the loop renders a fresh name instead of
        // returning one from the previous call. The lock has to end with this block:
        // promisedFileName takes the same non-recursive mutex and would deadlock.
        std::lock_guard lock(g_namesMutex);
        uniqueNames().clear();
    }
    QStringList result;
    QSet<QString> taken; // case-folded, so no two names can overwrite each other on a case-insensitive disk
    // The number each name (case-folded) counts on from: every one below it is taken, and stays so,
    // so that many documents of one name cost one test each instead of one per document before.
    QHash<QString, int> nextNumber;
    for (DocumentSchema* document : documents) {
        ZIM_ASSERT(document);
        if (!document) { // keeps the answer aligned with the list
            result.append(QString());
            continue;
        }
        QString name = promisedFileName(*document);
        // The folder is cut off before names are compared, so "A/Bill.pdf" and "B/Bill.pdf"
        // collide here and the second becomes "Bill 1.pdf".
        if (withoutFolder && name.contains(QLatin1Char('/')))
            name = name.section(QLatin1Char('/'), -1);
        const QString folder
            = name.contains(QLatin1Char('/')) ? name.section(QLatin1Char('/'), 0, -2) + u'/' : QString();
        // Takes off the four characters of ".pdf". The length test is needed because left() with a
        // negative count returns the whole text.
        QString base = name.size() < 4 ? QString() : name.left(name.size() - 4);
        // Catches ".pdf" and "Scan/.pdf", which have no name before the extension. The folder is
        // kept and the identifier takes the place of the name.
        if (lastComponentEmpty(base)) {
            log().warn(QStringLiteral("Not able to create unique file name for: ") + uidKey(*document));
            base = folder + uidOrNewIdentifier(*document);
            name = base + QStringLiteral(".pdf");
        }
        QString candidate = name;
        QString folded = candidate.toCaseFolded();
        if (taken.contains(folded)) {
            // A base seen for the first time starts at 0. Three documents named "Invoice.pdf"
            // become "Invoice.pdf", "Invoice 1.pdf" and "Invoice 2.pdf"; if another document
            // already holds "Invoice 1.pdf", the loop moves on to 2.
            int& n = nextNumber[base.toCaseFolded()];
            do {
                candidate = base + u' ' + QString::number(++n) + QStringLiteral(".pdf");
                folded = candidate.toCaseFolded();
            } while (taken.contains(folded));
        }
        // The final name is recorded, not the wished one, so a later document that is itself
        // called "Invoice 1" is compared with the numbered names too.
        taken.insert(folded);
        result.append(candidate);
        std::lock_guard lock(g_namesMutex);
        uniqueNames().insert(uidKey(*document), candidate);
    }
    return result;
}

// Both paths are compared as text after cleanPath has resolved "..". With the folder "/data/out",
// the name "../out2/x.pdf" becomes "/data/out2/x.pdf" and is refused; the slash added to the root
// is what keeps "/data/out2" from matching "/data/out".
std::optional<QString> exportFilePathInFolder(const QString& folder, const QString& fileName)
{
    if (folder.isEmpty() || fileName.isEmpty() || QDir::isAbsolutePath(fileName))
        return std::nullopt;
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString joined = QDir::cleanPath(root + u'/' + fileName);
    if (!joined.startsWith(root + u'/') || joined.size() <= root.size() + 1)
        return std::nullopt;
    return joined;
}

namespace {
const QStringList& assetKeys()
{
    // Static because the functions below hand out references to the list.
    static const QStringList keys { QStringLiteral("asset") };
    return keys;
}
const QStringList& originalKeys()
{
    static const QStringList keys { QStringLiteral("assetOriginal") };
    return keys;
}
} // namespace

const QStringList& keyPathsForValuesAffectingQvAsset() { return assetKeys(); }
const QStringList& keyPathsForValuesAffectingQvAssetOriginal() { return originalKeys(); }
const QStringList& keyPathsForValuesAffectingQvAssetFileUrl() { return assetKeys(); }
const QStringList& keyPathsForValuesAffectingQvAssetOriginalFileUrl() { return originalKeys(); }
const QStringList& keyPathsForValuesAffectingPromisedFileName() { return assetKeys(); }
