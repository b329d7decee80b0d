#include "model/document_status_icon.h"

qint64 zrDaysSince(const QDateTime& now, const QDateTime& date)
{
    if (!date.isValid())
        return 0;
    return date.toLocalTime().date().daysTo(now.toLocalTime().date());
}

QString zrStatusIconName(const ZRStatusIconFacts& facts)
{
    if (!facts.hasLibrary)
        return QString();
    if (facts.treeNodeUid == QLatin1String("filter/notpaid")) {
        const qint64 days = zrDaysSince(facts.now.isValid() ? facts.now : QDateTime::currentDateTime(), facts.date);
        if (days >= 15)
            return QStringLiteral("ListUnpaidRed");
        if (days >= 11)
            return QStringLiteral("ListUnpaidOrange");
        return QStringLiteral("ListUnpaid");
    }
    const bool duplicate = facts.treeNodeUid == QLatin1String("filter/recent") && facts.statusCode == 333;
    if (duplicate)
        return QStringLiteral("ListDuplicate");
    if (facts.confirmed == false)
        return QStringLiteral("ListUnconfirmed");
    if (facts.hasSettings && facts.showPayment && facts.isReceipt && !facts.hasPaymentDate)
        return QStringLiteral("ListUnpaid");
    return QString();
}
