/*
 * Carries scanned bytes into a later turn of the library's event loop, where they are queued for
 * import in a session of their own.
 */
#include "import/import_scan_data.h"

#include "foundation/log.h"
#include "import/import_session.h"
#include "library/quorvel_library.h"

#include <QMetaObject>
#include <QPointer>

void qvLibraryHandleData(ZRQuorvelLibrary& library, const QByteArray& data)
{
    // The lambda keeps its own QByteArray, because the caller's reference may be gone when it
    // runs. With the library as context object, Qt drops the call if the library is destroyed
    // first.
    QMetaObject::invokeMethod(
        &library,
        [target = QPointer<ZRQuorvelLibrary>(&library), data] {
            ZRImport* import = target ? target->importModule() : nullptr;
            if (!import) {
                log().warn(QStringLiteral("Invalid library for scanned data of %1 bytes").arg(data.size()));
                return;
            }
            auto session = std::make_shared<ZRImportSession>();
            session->selectAfterImport = true;
            import->addImportWithData(data, QStringLiteral("public.png"), session);
        },
        Qt::QueuedConnection);
}
