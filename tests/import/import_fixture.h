// An open library in a temporary package for the import tests, with helpers to run work on
// threads of their own while the main thread keeps delivering queued calls (the asset store
// answers there), and to give files extended attributes.
#pragma once

#include "foundation/constants.h"
#include "import/import_operation.h"
#include "library/library_fixture.h"
#include "model/context_helpers.h"
#include "model/document_values.h"
#include "model/schema.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

struct OpenLibrary {
    explicit OpenLibrary(LibraryServices services = {})
        : library(std::move(services))
    {
        EXPECT_EQ(library.read(package.path, qvLibraryPackageType()), std::nullopt);
    }
    ~OpenLibrary() { library.close(); }

    qint64 documentCount() const { return qvCount(library.moc(), DocumentSchema::schemaEntityName()); }

    /// An operation of this library with a private context of its own.
    std::unique_ptr<ZRImportOperation> operation(std::shared_ptr<ZRImportSession> session = {})
    {
        auto op = std::make_unique<ZRImportOperation>();
        op->library = &library;
        op->importSession = std::move(session);
        op->privateMOC = qvPrivateMOC(library.moc());
        return op;
    }

    TestPackage package;
    ZRQuorvelLibrary library;
};

/// Runs `work(i)` for i in 0 ..< count, each on a thread of its own started at once, and keeps the
/// main event loop running until all have returned.
inline bool runOnThreads(int count, const std::function<void(int)>& work)
{
    std::atomic_int finished { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            work(i);
            ++finished;
        });
    const bool done = waitUntil([&] { return finished.load() == count; });
    for (std::thread& thread : threads)
        thread.join();
    return done;
}

/// Sets an extended attribute on a file or folder.
inline bool setAttribute(const QString& path, const char* name, const QByteArray& value)
{
    return setxattr(QFile::encodeName(path).constData(), name, value.constData(), value.size(), 0) == 0;
}
