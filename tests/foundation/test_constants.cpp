/*
 * Pins the text of identifiers, feed paths and notification names, so that a changed constant
 * fails here. One table pairs each function's result with a separately written literal, and a
 * single loop compares them.
 */
#include <gtest/gtest.h>

#include "foundation/constants.h"

TEST(Constants, TextsAreExact)
{
    // The expected side is spelled out and not taken from the header, because a shared definition
    // would change on both sides at once.
    const std::pair<QString, const char*> cases[] = {
        { qvPasteboardType(), "com.forvane.quorvel.pasteboard" },
        { qvPasteboardType2(), "com.forvane.quorvel.pasteboard.2" },
        { qvPasteboardType3(), "com.forvane.quorvel.pasteboard.3" },
        { qvGrandTotalPasteboardType(), "com.mediaatelier.GrandTotal.interchangeRecords" },
        { qvMoneyMoneyPasteboardType(), "com.moneymoney-app.pasteboard" },
        { qvLibraryPackageType(), "de.vantrel.quorvel.library" },
        { qvLegacyLibraryPackageType(), "com.forvane.quorvel.library" },
        { qvImportPackageType(), "de.vantrel.quorvel.import-package" },
        { qvImportFileType(), "com.forvane.quorvel.import" },
        { qvMailEmlxType(), "com.apple.mail.emlx" },
        { qvMailEmailType(), "com.apple.mail.email" },
        { qvReleaseFeedPath(), "/updater-macos2" },
        { qvBetaFeedPath(), "/updater-macos2-beta" },
        { NOTIFICATION_shouldSaveDocument(), "NOTIFICATION_shouldSaveDocument" },
        { NOTIFICATION_didActivateTextField(), "NOTIFICATION_didActivateTextField" },
        { NOTIFICATION_shouldUpdatePDFView(), "NOTIFICATION_shouldUpdatePDFView" },
        { NOTIFICATION_shouldUpdateProgressUI(), "NOTIFICATION_shouldUpdateProgressUI" },
    };
    // Compares UTF-8 bytes, so case, dots and hyphens all count.
    for (const auto& [value, text] : cases)
        EXPECT_EQ(value.toUtf8(), QByteArray(text));
}
