// Decides when a library may be opened: one library at a time, one opening at a time, and never
// an untitled one. Owns the open library. Main thread.
#pragma once

#include "library/library_services.h"
#include "library/quorvel_library.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/// What the application does around the libraries the controller opens: their windows, the
/// first-launch window, messages and opened URLs. Every method does nothing by default. Main thread.
class ZRLibraryControllerDelegate {
public:
    virtual ~ZRLibraryControllerDelegate() = default;
    /// Makes the library's window after an opening with display.
    virtual void makeWindowControllers(ZRQuorvelLibrary& library) { Q_UNUSED(library) }
    /// Detaches the window's content from a closing library.
    virtual void detachWindowContent(ZRQuorvelLibrary& library) { Q_UNUSED(library) }
    /// Closes the first-launch window when it is shown.
    virtual void closeChooseLibraryWindow() { }
    /// Shows an error to the user; the answer is whether it was recovered from.
    virtual bool presentError(const LibraryError& error)
    {
        Q_UNUSED(error)
        return false;
    }
    /// The application's entry for opened URLs (a library package opens as the one open library).
    virtual void openURLs(const QList<QUrl>& urls) { Q_UNUSED(urls) }
};

class ZRLibraryController : public QObject {
    Q_OBJECT
public:
    /// Called with the opened library (none on failure), whether it was open already, and the error.
    using OpenCompletion = std::function<void(
        ZRQuorvelLibrary* document, bool documentWasAlreadyOpen, const std::optional<LibraryError>& error)>;

    /// The user default that remembers the library opened last.
    static QString lastOpenDocumentUrlKey() { return QStringLiteral("ZRPrefLastOpenDocumentURL"); }

    /// Every library it opens is made of `services`; `delegate` (none: nothing around the libraries)
    /// must outlive the controller.
    explicit ZRLibraryController(
        LibraryServices services = {}, ZRLibraryControllerDelegate* delegate = nullptr, QObject* parent = nullptr);
    /// Closes the open library.
    ~ZRLibraryController() override;

    /// The only way libraries open: remembers the URL (also when the opening then fails), closes
    /// the open library, then reads the package in a later turn of the event loop and calls
    /// `completion`. While another opening runs, the request is dropped: nothing opens and
    /// `completion` is never called. Takes a folder path or a "file:" URL text.
    void openDocumentWithContentsOfURL(const QString& url, bool display, OpenCompletion completion);

    /// Never makes a document: answers none with an error of code 1, which is never shown.
    ZRQuorvelLibrary* openUntitledDocumentAndDisplay(bool display, LibraryError* error);

    /// Code 1 (any domain) is not shown and answers false; anything else is logged as
    /// "Library Error …" and shown through the delegate.
    bool presentError(const LibraryError& error);
    /// Hands URLs to the application's entry for opened URLs (the delegate).
    void openURLs(const QList<QUrl>& urls);
    /// Lets the application detach its window from a closing library (the delegate).
    void detachWindowContent(ZRQuorvelLibrary& library);
    const LibraryServices& services() const { return m_services; }

    bool isCurrentlyOpening() const { return m_isCurrentlyOpening; }
    void setIsCurrentlyOpening(bool opening) { m_isCurrentlyOpening = opening; }

    /// The open libraries (at most one after an opening through this controller).
    QList<ZRQuorvelLibrary*> documents() const;
    ZRQuorvelLibrary* documentForURL(const QString& url) const;

    /// Closes every open library, then calls `didCloseAll` in a later turn of the event loop.
    void closeAllDocuments(std::function<void(bool didCloseAll)> didCloseAll);
    /// Closes one open library at once and releases it in a later turn of the event loop; false when
    /// it is not open here.
    bool closeDocument(ZRQuorvelLibrary* document);

    /// The user default that holds the recent libraries, newest first.
    static QString recentDocumentUrlsKey() { return QStringLiteral("RecentDocumentURLs"); }
    /// Recently opened libraries as library URL texts, newest first (at most ten).
    QStringList recentDocumentURLs() const;
    /// Puts the library URL of `path` first in the recent list (every successful opening does).
    void noteNewRecentDocumentURL(const QString& path);
    /// Takes one library off the recent list (a folder path or URL text); when it is also the
    /// remembered last library, that is forgotten too, so the launch no longer tries it.
    void removeRecentDocumentURL(const QString& url);
    /// Empties the recent list.
    void clearRecentDocuments();

private:
    /// The close-all callback: runs the continuation whatever the flag says.
    void documentControllerDidCloseAll(bool didCloseAll, const std::function<void()>& continuation);
    /// Opens without the policy: an open library for the URL is handed back as it is.
    void openDocumentBase(const QString& path, bool display, const OpenCompletion& completion);

    const LibraryServices m_services;
    ZRLibraryControllerDelegate* const m_delegate;
    std::vector<std::unique_ptr<ZRQuorvelLibrary>> m_documents;
    bool m_isCurrentlyOpening = false;
};

/// The package folder path of a folder path or "file:" URL text (absolute, cleaned).
QString libraryPathFromUrlText(const QString& url);
