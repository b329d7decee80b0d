// The small status icon the document list shows in front of each record.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

/// What the status icon depends on: the record, the library's shown sidebar node and its settings.
struct ZRStatusIconFacts {
    bool hasLibrary = false;
    QString treeNodeUid; ///< the sidebar node the library window shows; empty when none
    bool hasSettings = false; ///< the library has its shared settings record
    bool showPayment = false; ///< the shared setting `sShowPayment`
    std::optional<bool> confirmed; ///< unset counts as confirmed
    std::optional<qint64> statusCode;
    bool isReceipt = true; ///< `doctype` unset
    bool hasPaymentDate = false;
    QDateTime date; ///< the document date; invalid when unset
    QDateTime now; ///< invalid: the real clock
};

/// The image name: "ListDuplicate", "ListUnconfirmed", "ListUnpaid", "ListUnpaidOrange",
/// "ListUnpaidRed", or empty for no icon.
QString zrStatusIconName(const ZRStatusIconFacts& facts);
