// The formats documents carry when they leave a library by copy or drag: the names of the own
// clipboard formats and the three JSON payloads written under them. Shapes 1 and 2 are written for
// other applications; shape 3 is what another library of this application reads back. Building the
// payloads reads the documents, so it runs on the thread of their context.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class DocumentSchema;

namespace ZRPasteboardType {
/// The own formats, offered in this order; only the third is read back.
inline QString quorvel1() { return QStringLiteral("com.forvane.quorvel.pasteboard"); }
inline QString quorvel2() { return QStringLiteral("com.forvane.quorvel.pasteboard.2"); }
inline QString quorvel3() { return QStringLiteral("com.forvane.quorvel.pasteboard.3"); }
/// Formats of other applications that the reader imports.
inline QString grandTotal() { return QStringLiteral("com.mediaatelier.GrandTotal.interchangeRecords"); }
inline QString moneyMoney() { return QStringLiteral("com.moneymoney-app.pasteboard"); }
/// Desktop formats: the file list of copies and drags, the file managers' copied files, browsers' links.
inline QString uriList() { return QStringLiteral("text/uri-list"); }
inline QString gnomeCopiedFiles() { return QStringLiteral("x-special/gnome-copied-files"); }
inline QString mozUrl() { return QStringLiteral("text/x-moz-url"); }
} // namespace ZRPasteboardType

/// The application that writes the payloads ("creator" and "creatorVersion" of shape 3).
struct ZRPasteboardCreator {
    QString name; ///< "app" when empty
    QString version; ///< "0.0" when empty
    /// The running application's name and version.
    static ZRPasteboardCreator current();
};

/// The payloads of one copy or drag, each the UTF-8 JSON text of its shape.
struct ZRPasteboardItem {
    QString fileName; ///< the name of the document's PDF file when it leaves the library
    std::optional<QString> sourceUrl; ///< the path of the document's PDF asset, when it resolves
    QByteArray r1;
    QByteArray r2;
    QByteArray r3;
};

/// Builds the payloads over `items` (in order) and the file facts of `item`, which need not be one of
/// them. `libraryUid` is the library the documents come from; without one shape 3 gets a fresh
/// identifier, so every reader takes the documents as coming from elsewhere. Call on the thread of the
/// documents' context.
ZRPasteboardItem zrPasteboardItem(const DocumentSchema* item, const QList<DocumentSchema*>& items,
    const std::optional<QString>& libraryUid, const ZRPasteboardCreator& creator = ZRPasteboardCreator::current());

/// The date text of shapes 1 and 2: "2024-03-31 22:00:00 +0000", the instant in UTC; "" for none.
QString zrPasteboardDateText(const QDateTime& date);
