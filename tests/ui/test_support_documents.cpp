// The support form opened from the document list: copies of the selected documents' files.
#include "document_actions_fixture.h"

#include <QFileInfo>

TEST_F(DocumentActionsTest, TheSupportFormGetsCopiesOfTheSelectedDocumentsFiles)
{
    for (const char* uid : { "one", "two", "three" }) {
        DocumentSchema* d = document(QString::fromLatin1(uid));
        qvAssetSetObjCWithData(
            *d, testPdf({ QPageSize(QPageSize::A4) }), QStringLiteral("scan.pdf"), QStringLiteral("application/pdf"));
        qvAssetOriginalSetObjCWithData(*d, "JPEG bytes", QStringLiteral("photo.jpg"), QStringLiteral("image/jpeg"));
    }
    document(QStringLiteral("plain"));
    save();
    openWindow();
    show(QStringLiteral("all"));
    select({ QStringLiteral("two"), QStringLiteral("one"), QStringLiteral("plain") });

    QList<QUrl> files;
    list()->doShowSupportForm([&](const QList<QUrl>& given) { files = given; });
    ASSERT_EQ(files.size(), 4) << "a PDF and an original for each document that has them";
    QStringList names;
    for (const QUrl& url : files) {
        EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile()) << url.toString().toStdString();
        names.append(QFileInfo(url.toLocalFile()).suffix());
    }
    EXPECT_EQ(names, QStringList({ "pdf", "jpeg", "pdf", "jpeg" }));
}
