/*
 * Takes a library from a path or URL text to an open document, and keeps the remembered and recent
 * libraries in the user defaults. An opening sets a flag, closes what is open, waits for a later
 * turn of the event loop, reads the package, and clears the flag after the completion has run.
 * Libraries and stored entries are compared by their cleaned paths, so different spellings of one
 * location match. The controller owns the open libraries; callers get plain pointers that end with
 * the closing.
 */
#include "library/library_controller.h"

#include "foundation/constants.h"
#include "foundation/log.h"
#include "library/library_package.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QUrl>

QString libraryPathFromUrlText(const QString& url)
{
    const QString path = url.startsWith(QLatin1String("file:")) ? QUrl(url).toLocalFile() : url;
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

namespace {

/// The delegate of a controller made without one.
ZRLibraryControllerDelegate& idleDelegate()
{
    // One instance serves every controller made without a delegate, so `m_delegate` is never null
    // and is called without a check.
    static ZRLibraryControllerDelegate delegate;
    return delegate;
}

} // namespace

ZRLibraryController::ZRLibraryController(
    LibraryServices services, ZRLibraryControllerDelegate* delegate, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_delegate(delegate ? delegate : &idleDelegate())
{
}

ZRLibraryController::~ZRLibraryController()
{
    // Closed in the destructor body, while the services and the delegate pointer are still there
    // for a library that calls back into the controller.
    for (const auto& document : m_documents)
        document->close();
}

QList<ZRQuorvelLibrary*> ZRLibraryController::documents() const
{
    QList<ZRQuorvelLibrary*> list;
    for (const auto& document : m_documents)
        list.append(document.get());
    return list;
}

ZRQuorvelLibrary* ZRLibraryController::documentForURL(const QString& url) const
{
    const QString path = libraryPathFromUrlText(url);
    for (const auto& document : m_documents) {
        if (document->fileUrl() == path)
            return document.get();
    }
    return nullptr;
}

void ZRLibraryController::openDocumentWithContentsOfURL(const QString& url, bool display, OpenCompletion completion)
{
    ZIM_ASSERT_MAIN();
    const QString path = libraryPathFromUrlText(url);
    // Text that yields no path is logged and remembered as it was given.
    const QString urlText = path.isEmpty() ? url : libraryUrlForPath(path).toString();
    log().info(QStringLiteral("Open document ") + urlText);
    // Tested before the defaults are written, so a dropped request does not change the remembered
    // library.
    if (m_isCurrentlyOpening) {
        log().warn(
            QStringLiteral("Cannot open %1 because another opening process is currently happening.").arg(urlText));
        return;
    }
    m_isCurrentlyOpening = true;
    // Remembered before the read, so a library that fails to open is still offered next time.
    QSettings defaults;
    defaults.setValue(lastOpenDocumentUrlKey(), urlText);
    defaults.sync();
    m_delegate->closeChooseLibraryWindow();

    // The completion may destroy the controller, so the guard is tested again after it has run,
    // not just before.
    QPointer<ZRLibraryController> weakSelf(this);
    auto continuation = [weakSelf, path, display, completion = std::move(completion)] {
        if (!weakSelf)
            return;
        weakSelf->openDocumentBase(path, display,
            [weakSelf, completion](
                ZRQuorvelLibrary* document, bool alreadyOpen, const std::optional<LibraryError>& error) {
                if (completion)
                    completion(document, alreadyOpen, error);
                // Cleared after the completion, so an opening requested directly inside the
                // completion still counts as overlapping and is dropped.
                if (weakSelf)
                    weakSelf->setIsCurrentlyOpening(false);
            });
    };
    closeAllDocuments([weakSelf, continuation](bool didCloseAll) {
        if (weakSelf)
            weakSelf->documentControllerDidCloseAll(didCloseAll, continuation);
    });
}

void ZRLibraryController::documentControllerDidCloseAll(bool didCloseAll, const std::function<void()>& continuation)
{
    Q_UNUSED(didCloseAll)
    if (continuation)
        continuation();
}

void ZRLibraryController::closeAllDocuments(std::function<void(bool didCloseAll)> didCloseAll)
{
    std::vector<std::unique_ptr<ZRQuorvelLibrary>> closing;
    // The member list is empty before the first `close()`, so code that calls back during a
    // closing finds no open library and cannot disturb this loop.
    closing.swap(m_documents);
    for (const auto& document : closing)
        document->close();
    // The libraries are destroyed here, before the callback is queued; pointers taken earlier from
    // `documents()` are invalid from now on.
    closing.clear();
    // With `this` as the context object, Qt drops the queued call when the controller is destroyed
    // first, and `didCloseAll` then never runs.
    QMetaObject::invokeMethod(
        this,
        [didCloseAll = std::move(didCloseAll)] {
            if (didCloseAll)
                didCloseAll(true);
        },
        Qt::QueuedConnection);
}

void ZRLibraryController::openDocumentBase(const QString& path, bool display, const OpenCompletion& completion)
{
    // An open library is handed back without a new window and without moving up in the recent
    // list.
    if (ZRQuorvelLibrary* open = documentForURL(path)) {
        completion(open, true, std::nullopt);
        return;
    }
    auto document = std::make_unique<ZRQuorvelLibrary>(m_services, this);
    LibraryError error;
    if (!document->readFromURL(path, qvLibraryPackageType(), &error)) {
        // The failed library is gone before the completion runs; it was never listed in
        // `m_documents` or among the recent ones.
        document.reset();
        completion(nullptr, false, error);
        return;
    }
    // Taken before the move, which leaves `document` null. The library is listed before its window
    // is made, so the delegate can already find it through the controller.
    ZRQuorvelLibrary* opened = document.get();
    m_documents.push_back(std::move(document));
    noteNewRecentDocumentURL(path);
    if (display)
        m_delegate->makeWindowControllers(*opened);
    completion(opened, false, std::nullopt);
}

ZRQuorvelLibrary* ZRLibraryController::openUntitledDocumentAndDisplay(bool display, LibraryError* error)
{
    Q_UNUSED(display)
    if (error)
        *error = { applicationErrorDomain(), 1, QString() };
    return nullptr;
}

bool ZRLibraryController::presentError(const LibraryError& error)
{
    if (error.code == 1)
        return false;
    log().warn(QStringLiteral("Library Error %1 %2: %3").arg(error.domain).arg(error.code).arg(error.message));
    return m_delegate->presentError(error);
}

void ZRLibraryController::openURLs(const QList<QUrl>& urls) { m_delegate->openURLs(urls); }

void ZRLibraryController::detachWindowContent(ZRQuorvelLibrary& library) { m_delegate->detachWindowContent(library); }

bool ZRLibraryController::closeDocument(ZRQuorvelLibrary* document)
{
    ZIM_ASSERT_MAIN();
    for (auto it = m_documents.begin(); it != m_documents.end(); ++it) {
        if (it->get() != document)
            continue;
        // Taken off the list before `close()`, so a nested call for the same library answers false
        // instead of closing it twice. The erase invalidates `it`, so the loop must be left
        // afterwards.
        std::unique_ptr<ZRQuorvelLibrary> closing = std::move(*it);
        m_documents.erase(it);
        closing->close();
        // The caller may be running inside the library (an action of its window).
        closing.release()->deleteLater();
        return true;
    }
    return false;
}

namespace {
constexpr int kMaximumRecentDocuments = 10;
}

QStringList ZRLibraryController::recentDocumentURLs() const
{
    QStringList urls;
    for (const QString& text : QSettings().value(recentDocumentUrlsKey()).toStringList()) {
        // Keeps the first, newest, of equal entries; the stored list itself is not rewritten here.
        if (!text.isEmpty() && !urls.contains(text))
            urls.append(text);
    }
    return urls;
}

void ZRLibraryController::noteNewRecentDocumentURL(const QString& path)
{
    const QString cleaned = libraryPathFromUrlText(path);
    if (cleaned.isEmpty())
        return;
    const QString text = libraryUrlForPath(cleaned).toString();
    QStringList urls = recentDocumentURLs();
    // Removing before prepending moves a known library up: A, B, C becomes C, A, B when C is
    // opened. An eleventh library pushes out the oldest.
    urls.removeAll(text);
    urls.prepend(text);
    while (urls.size() > kMaximumRecentDocuments)
        urls.removeLast();
    QSettings defaults;
    defaults.setValue(recentDocumentUrlsKey(), urls);
    defaults.sync();
}

void ZRLibraryController::removeRecentDocumentURL(const QString& url)
{
    const QString path = libraryPathFromUrlText(url);
    if (path.isEmpty())
        return;
    QStringList urls = recentDocumentURLs();
    // Compares paths, not texts, so an entry stored in another spelling goes too.
    urls.removeIf([&path](const QString& text) { return libraryPathFromUrlText(text) == path; });
    QSettings defaults;
    defaults.setValue(recentDocumentUrlsKey(), urls);
    // An unset key cleans to an empty path, which cannot match because `path` is not empty here.
    if (libraryPathFromUrlText(defaults.value(lastOpenDocumentUrlKey()).toString()) == path)
        defaults.remove(lastOpenDocumentUrlKey());
    defaults.sync();
}

void ZRLibraryController::clearRecentDocuments()
{
    QSettings defaults;
    // Only the list goes; the remembered last library stays.
    defaults.remove(recentDocumentUrlsKey());
    defaults.sync();
}
