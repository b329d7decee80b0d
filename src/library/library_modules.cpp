#include "library/library_modules.h"

#include "foundation/log.h"
#include "library/quorvel_library.h"

ZRQuorvelUtil::~ZRQuorvelUtil()
{
    if (m_library) {
        zimLogAssertionFailure("!!(!self.library)",
            QStringLiteral("An important assertion did fail. Please send this error."), ZimSourceLocation::current());
        setLibrary(nullptr);
    }
}

void ZRQuorvelUtil::setLibrary(ZRQuorvelLibrary* library)
{
    if (m_library)
        removeObservers();
    m_library = library;
    if (m_library)
        addObservers();
}
