/*
 * Gathers the facts of a document and its library into a plain snapshot, then derives a row's
 * images and positions from that snapshot alone. The layout is decided in order: the unpaid node
 * first, then a duplicate or unconfirmed mark, then the unpaid mark, and the first two return
 * early. At most two images share a row.
 */
#include "browse/document_cell_layout.h"

#include "model/document_values.h"
#include "model/library_environment.h"
#include "model/schema.h"
#include "zimkit/date.h"

ZRDocumentCellLayout zrDocumentCellLayout(const ZRDocumentCellFacts& facts)
{
    ZRDocumentCellLayout layout;
    layout.providerRightMargin = facts.isDefaultCurrency ? 40 : 140;
    if (facts.nodeUid == QLatin1String("filter/notpaid")) {
        const qint64 days = daysSince(facts.now.isValid() ? facts.now : QDateTime::currentDateTime(), facts.date);
        layout.unpaidImage = QStringLiteral("ListUnpaid");
        // Below two days the plain image stands without a count. 12 days give the orange image and
        // a count of 12; 15 give the red one, which is tested first because 15 also passes the
        // orange limit.
        if (days >= 2) {
            layout.dueDays = days;
            if (days >= 15)
                layout.unpaidImage = QStringLiteral("ListUnpaidRed");
            else if (days >= 11)
                layout.unpaidImage = QStringLiteral("ListUnpaidOrange");
        }
        layout.unpaidShown = true;
        layout.unpaidY = 31;
        return layout;
    }
    const bool duplicate = facts.nodeUid == QLatin1String("filter/recent") && facts.statusCode == 333;
    layout.starShown = facts.starred;
    // An unset confirmation is not taken as unconfirmed. A duplicate wins over unconfirmed when
    // both apply.
    const bool flagged = duplicate || (facts.confirmed && !*facts.confirmed);
    if (flagged) {
        layout.statusShown = true;
        layout.statusImage = duplicate ? QStringLiteral("ListDuplicate") : QStringLiteral("ListUnconfirmed");
        // Both images would sit at y 20, so the star moves up to 10 and the other down to 31.
        if (facts.starred) {
            layout.statusY = 31;
            layout.starY = 10;
        }
        return layout;
    }
    if (facts.hasLibrary && facts.showPayment && facts.isReceipt) {
        layout.unpaidImage = QStringLiteral("ListUnpaid");
        layout.unpaidShown = !facts.hasPaymentDate;
        if (!facts.hasPaymentDate && facts.starred) {
            layout.unpaidY = 31;
            layout.starY = 10;
        }
    }
    return layout;
}

ZRDocumentCellFacts zrDocumentCellFacts(const DocumentSchema& document, const QString& nodeUid)
{
    const ZRLibraryFacts library = zrLibraryFacts(document.context());
    ZRDocumentCellFacts facts;
    facts.nodeUid = nodeUid;
    facts.hasLibrary = library.hasLibrary;
    facts.showPayment = library.showPayment;
    facts.starred = document.star();
    // Absent stays unset here, since reading the value alone would lose that difference.
    if (!document.isAbsent(QStringLiteral("confirmed")))
        facts.confirmed = document.confirmed();
    facts.statusCode = document.statusCode();
    facts.isReceipt = qvReadIsReceipt(document);
    facts.hasPaymentDate = document.paymentDate().isValid();
    facts.isDefaultCurrency = isDefaultCurrency(document);
    facts.date = document.date();
    return facts;
}
