/*
 * Follows a controller that opens libraries in the background, one at a time. An opening is
 * started, its completion is caught by a small recorder, and the test waits until it has answered
 * before looking at the open documents, the delegate's notes and the remembered URL. The tests
 * cover requests made while another is running, opening again over an open library, a package that
 * fails, and which errors reach the user.
 */
#include "library/library_controller.h"

#include "library/library_fixture.h"
#include "log_capture.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

// Catches the answer of one opening. The handler points back at this object, so it must live until
// the opening has finished. The call count tells an opening that never answered from one that
// answered with no document.
struct Opening {
    int calls = 0;
    ZRQuorvelLibrary* document = nullptr;
    std::optional<LibraryError> error;
    ZRLibraryController::OpenCompletion handler()
    {
        return [this](ZRQuorvelLibrary* d, bool, const std::optional<LibraryError>& e) {
            ++calls;
            document = d;
            error = e;
        };
    }
};

/// Records what the controller asks of the application.
struct RecordingDelegate : ZRLibraryControllerDelegate {
    int chooserClosed = 0;
    QList<ZRQuorvelLibrary*> windows;
    QList<int> shownErrors;
    void closeChooseLibraryWindow() override { ++chooserClosed; }
    void makeWindowControllers(ZRQuorvelLibrary& library) override { windows.append(&library); }
    bool presentError(const LibraryError& error) override
    {
        shownErrors.append(error.code);
        return false;
    }
};

// Reads the setting afresh at each call. It holds a URL as text, so the tests compare it with
// libraryUrlForPath and not with the plain path.
QString lastOpened() { return QSettings().value(ZRLibraryController::lastOpenDocumentUrlKey()).toString(); }

} // namespace

TEST(LibraryController, ASecondOpeningWhileOneRunsIsDropped)
{
    TestPackage package;
    TestPackage other(QStringLiteral("Other"));
    // Declared before the controller, so it is still there when the controller is destroyed.
    RecordingDelegate delegate;
    ZRLibraryController controller({}, &delegate);
    Opening first;
    Opening second;
    LogCapture logs;
    controller.openDocumentWithContentsOfURL(package.path, false, first.handler());
    // The call returns before the library is open, which leaves room for the two requests below to
    // collide with it.
    EXPECT_TRUE(controller.isCurrentlyOpening());
    // Another package and the very same package are both tried, since neither may queue up or join
    // the running opening.
    controller.openDocumentWithContentsOfURL(other.path, false, second.handler());
    controller.openDocumentWithContentsOfURL(package.path, false, second.handler());
    EXPECT_TRUE(logs.contains(QStringLiteral("Cannot open ") + libraryUrlForPath(package.path).toString()
            + QStringLiteral(" because another opening process is currently happening."),
        ZimLogLevelWarning));

    ASSERT_TRUE(waitUntil([&] { return !controller.isCurrentlyOpening(); }));
    EXPECT_EQ(first.calls, 1);
    ASSERT_NE(first.document, nullptr);
    // The document reports its place as the plain path it was opened with, not as a file URL.
    EXPECT_EQ(first.document->fileUrl(), package.path);
    EXPECT_EQ(controller.documents(), QList<ZRQuorvelLibrary*> { first.document });
    // Just one closing of the chooser, so the dropped requests had no effect there either.
    EXPECT_EQ(delegate.chooserClosed, 1);
    // The dropped requests never answer, and the library remembered is the one that opened.
    QCoreApplication::processEvents();
    EXPECT_EQ(second.calls, 0);
    EXPECT_EQ(lastOpened(), libraryUrlForPath(package.path).toString());
}

TEST(LibraryController, ReopeningClosesTheOpenLibraryFirstAndAFailedOpeningIsStillRemembered)
{
    TestPackage package;
    RecordingDelegate delegate;
    ZRLibraryController controller({}, &delegate);
    Opening first;
    controller.openDocumentWithContentsOfURL(package.path, true, first.handler());
    ASSERT_TRUE(waitUntil([&] { return first.calls == 1; }));
    ASSERT_NE(first.document, nullptr);
    // Kept as a number because the next opening closes this library, after which it should not be
    // read through the old pointer.
    const qint64 firstInstance = first.document->libInstanceCount();

    // The same URL again (as a file URL): the open library closes (and lets go of its lock)
    // before a new library object reads the package.
    EXPECT_EQ(delegate.windows, QList<ZRQuorvelLibrary*> { first.document });
    // Cleared so that the later check sees only the window of the second opening.
    delegate.windows.clear();
    Opening again;
    controller.openDocumentWithContentsOfURL(libraryUrlForPath(package.path).toString(), true, again.handler());
    ASSERT_TRUE(waitUntil([&] { return again.calls == 1; }));
    ASSERT_NE(again.document, nullptr) << again.error->message.toStdString();
    // A higher instance number proves that a new object was made. Comparing pointers would not,
    // since a new object can get the address of a freed one.
    EXPECT_GT(again.document->libInstanceCount(), firstInstance);
    EXPECT_EQ(controller.documents().size(), 1);
    EXPECT_EQ(delegate.windows, QList<ZRQuorvelLibrary*> { again.document });
    EXPECT_EQ(ZRQuorvelLibrary::currentLibrary(), again.document);

    // A package that does not open is remembered all the same, and the open one is closed.
    TestPackage broken(QStringLiteral("Broken"));
    // This is valid JSON but lacks the required members, so the opening fails on the format and
    // not on parsing.
    broken.writeInfo("{}");
    Opening failed;
    controller.openDocumentWithContentsOfURL(broken.path, true, failed.handler());
    // Checked before waiting: the URL is stored when the opening starts, when its outcome is still
    // unknown.
    EXPECT_EQ(lastOpened(), libraryUrlForPath(broken.path).toString());
    ASSERT_TRUE(waitUntil([&] { return failed.calls == 1; }));
    EXPECT_EQ(failed.document, nullptr);
    ASSERT_TRUE(failed.error.has_value());
    EXPECT_EQ(failed.error->code, int(DocumentReadError::invalidFormat));
    EXPECT_TRUE(controller.documents().isEmpty());
    EXPECT_FALSE(controller.isCurrentlyOpening());
    // The failed library object is gone, so nothing is current.
    EXPECT_EQ(ZRQuorvelLibrary::currentLibrary(), nullptr);
}

TEST(LibraryController, UntitledIsRefusedAndCodeOneIsNeverShown)
{
    RecordingDelegate delegate;
    ZRLibraryController controller({}, &delegate);
    LibraryError error;
    // The refusal gives null and fills in the error, which is used below as the first example of
    // code 1.
    EXPECT_EQ(controller.openUntitledDocumentAndDisplay(true, &error), nullptr);
    EXPECT_EQ(error.domain, QStringLiteral("com.forvane.error"));
    EXPECT_EQ(error.code, 1);

    LogCapture logs;
    EXPECT_FALSE(controller.presentError(error));
    // Code 1 is held back in this domain as well, so the code decides and not the domain. Code 2
    // gets through to the delegate. The result is false either way and does not tell whether
    // anything was shown.
    EXPECT_FALSE(controller.presentError({ libraryReadErrorDomain(), 1, QStringLiteral("x") }));
    EXPECT_TRUE(delegate.shownErrors.isEmpty());
    EXPECT_FALSE(controller.presentError({ libraryReadErrorDomain(), 2, QStringLiteral("newer") }));
    EXPECT_EQ(delegate.shownErrors, QList<int> { 2 });
    EXPECT_TRUE(logs.contains(QStringLiteral("Library Error "), ZimLogLevelWarning));
}
