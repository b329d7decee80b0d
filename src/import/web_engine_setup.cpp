/*
 * The effective user id decides; a value already set in the environment, even "0", is left alone.
 */
#include "import/web_engine_setup.h"

#include <QByteArray>

#include <mutex>
#include <unistd.h>

void prepareWebEngine()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    });
}
