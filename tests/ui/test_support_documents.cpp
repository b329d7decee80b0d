// The support form opened from the document list: copies of the selected documents' files.
#include "document_actions_fixture.h"

#include <QFileInfo>

// Four documents, of which three have a PDF and an original. Document three is left unselected, so
// its files must not turn up, and plain is selected but has no files.
TEST_F(DocumentActionsTest, TheSupportFormGetsCopiesOfTheSelectedDocumentsFiles)
{
    QList<DocumentSchema*> withFiles;
    for (const char* uid : { "one", "two", "three" }) {
        DocumentSchema* d = document(QString::fromLatin1(uid));
        qvAssetSetObjCWithData(
            *d, testPdf({ QPageSize(QPageSize::A4) }), QStringLiteral("scan.pdf"), QStringLiteral("application/pdf"));
        qvAssetOriginalSetObjCWithData(*d, "JPEG bytes", QStringLiteral("photo.jpg"), QStringLiteral("image/jpeg"));
        withFiles.append(d);
    }
    document(QStringLiteral("plain"));
    save();
    // The store writes the files behind the calls; the form gets copies of them.
    ASSERT_TRUE(waitUntil([&] {
        for (DocumentSchema* d : std::as_const(withFiles)) {
            const auto pdf = qvAssetFileUrl(*d);
            // The URLs are optional, so each is tested before it is dereferenced; a missing one
            // just means another round of waiting.
            const auto original = qvAssetOriginalFileUrl(*d);
            if (!pdf || !QFileInfo::exists(*pdf) || !original || !QFileInfo::exists(*original))
                return false;
        }
        return true;
    }));
    openWindow();
    show(QStringLiteral("all"));
    select({ QStringLiteral("two"), QStringLiteral("one"), QStringLiteral("plain") });

    QList<QUrl> files;
    // The callback takes the place of the form and has run by the time the call returns.
    list()->doShowSupportForm([&](const QList<QUrl>& given) { files = given; });
    ASSERT_EQ(files.size(), 4) << "a PDF and an original for each document that has them";
    QStringList names;
    for (const QUrl& url : files) {
        EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile()) << url.toString().toStdString();
        // Only suffixes are compared. The original named photo.jpg arrives with the suffix jpeg,
        // and each document gives its PDF first: two documents with two files make four.
        names.append(QFileInfo(url.toLocalFile()).suffix());
    }
    EXPECT_EQ(names, QStringList({ "pdf", "jpeg", "pdf", "jpeg" }));
}
