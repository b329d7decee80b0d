/*
 * Chooses the icon name through an ordered chain of tests where the first match wins, so an
 * unpaid-filter record never reaches the duplicate or confirmation tests.
 */
#include "model/document_status_icon.h"

#include "zimkit/date.h"

QString zrStatusIconName(const ZRStatusIconFacts& facts)
{
    if (!facts.hasLibrary)
        return QString();
    if (facts.treeNodeUid == QLatin1String("filter/notpaid")) {
        const QDateTime now = facts.now.isValid() ? facts.now : QDateTime::currentDateTime();
        const qint64 days = daysSince(now, facts.date.isValid() ? std::optional<QDateTime>(facts.date) : std::nullopt);
        // Tested from the longest wait down: 12 days fails the first limit and passes the second,
        // giving "ListUnpaidOrange".
        if (days >= 15)
            return QStringLiteral("ListUnpaidRed");
        if (days >= 11)
            return QStringLiteral("ListUnpaidOrange");
        return QStringLiteral("ListUnpaid");
    }
    const bool duplicate = facts.treeNodeUid == QLatin1String("filter/recent") && facts.statusCode == 333;
    if (duplicate)
        return QStringLiteral("ListDuplicate");
    // An unset optional differs from false, so only an explicit false matches.
    if (facts.confirmed == false)
        return QStringLiteral("ListUnconfirmed");
    if (facts.hasSettings && facts.showPayment && facts.isReceipt && !facts.hasPaymentDate)
        return QStringLiteral("ListUnpaid");
    return QString();
}
