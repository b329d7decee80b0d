// Where a row of the document list puts its contact line and its small status images, and which
// images it shows: the star, unconfirmed or duplicate, unpaid, and on the unpaid node the days
// since the document date with an image that turns orange and red as the document ages.
// Pure functions of a snapshot, in the cell's own coordinates (points, y downwards).
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

class DocumentSchema;

/// What a row's layout depends on.
struct ZRDocumentCellFacts {
    QString nodeUid; ///< the node the list shows; empty when none
    bool hasLibrary = false;
    bool showPayment = false; ///< the shared setting `sShowPayment`
    bool starred = false;
    std::optional<bool> confirmed; ///< unset shows no unconfirmed image
    qint64 statusCode = 0; ///< 333: found again by a later import
    bool isReceipt = true; ///< `doctype` unset
    bool hasPaymentDate = false;
    bool isDefaultCurrency = true;
    QDateTime date;
    QDateTime now; ///< invalid: the real clock
};

struct ZRDocumentCellLayout {
    static constexpr int kProviderX = 28;
    static constexpr int kProviderY = 9;
    static constexpr int kProviderHeight = 17;

    int providerRightMargin = 40; ///< the contact line is the cell's width minus this
    bool starShown = false;
    int starY = 20;
    bool statusShown = false; ///< unconfirmed or duplicate
    QString statusImage; ///< "ListUnconfirmed" or "ListDuplicate"
    int statusY = 20;
    bool unpaidShown = false;
    QString unpaidImage; ///< "ListUnpaid", "ListUnpaidOrange" or "ListUnpaidRed"
    int unpaidY = 20;
    std::optional<qint64> dueDays; ///< the day count shown on the unpaid node

    int providerWidth(int cellWidth) const { return cellWidth - providerRightMargin; }
};

ZRDocumentCellLayout zrDocumentCellLayout(const ZRDocumentCellFacts& facts);

/// The facts of a document shown under the node (its library's settings read from its context).
ZRDocumentCellFacts zrDocumentCellFacts(const DocumentSchema& document, const QString& nodeUid);
