/*
 * Keeps the accepted type identifiers in a function-local static, so callers share one list by
 * reference and nothing is copied.
 */
#include "foundation/supported_file_types.h"

const QStringList& supportedUTFileTypes()
{
    static const QStringList types { QStringLiteral("com.adobe.pdf"), QStringLiteral("public.image"),
        QStringLiteral("public.html"), QStringLiteral("public.xml"), QStringLiteral("com.apple.mail.email"),
        QStringLiteral("com.apple.mail.emlx") };
    return types;
}
