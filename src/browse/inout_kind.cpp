/*
 * Maps a document's type and credit flag to one of three segments and back. Titles are derived
 * from the segment value, so the switch and its label cannot disagree.
 */
#include "browse/inout_kind.h"

#include "model/document_values.h"
#include "model/schema.h"

#include <algorithm>
#include <array>
#include <cmath>

const ZRInOutSegmentInfo& zrInOutSegmentInfo(int segment)
{
    static const std::array<ZRInOutSegmentInfo, 3> segments { {
        { QStringLiteral("inout.debit"), QStringLiteral("inout-debit") },
        { QStringLiteral("inout.credit"), QStringLiteral("inout-credit") },
        { QStringLiteral("inout.document"), QStringLiteral("inout-document") },
    } };
    // Clamping keeps the index within the array: -1 gives the debit entry and 7 the document
    // entry.
    return segments.at(std::size_t(std::clamp(segment, 0, 2)));
}

int zrInOutSegmentValue(const DocumentSchema* document)
{
    if (!document)
        return ZRInOutDebit;
    // The type is tested first because a typed document may still carry a credit flag.
    if (qvIsDocument(*document))
        return ZRInOutDocument;
    return qvIsCredit(*document) ? ZRInOutCredit : ZRInOutDebit;
}

QString zrInOutSegmentTitleKey(const DocumentSchema* document)
{
    return zrInOutSegmentInfo(zrInOutSegmentValue(document)).titleKey;
}

void zrSetInOutSegmentValue(DocumentSchema* document, int value)
{
    if (!document)
        return;
    if (value > 1)
        setQvIsDocument(*document, true);
    else
        setQvIsCredit(*document, value == 1);
}

const QStringList& zrInOutAffectingKeys()
{
    static const QStringList keys { QStringLiteral("doctype"), QStringLiteral("credit") };
    return keys;
}

ZRInOutLayout zrInOutLayout(double panelWidth)
{
    const double width = panelWidth - 30.0;
    // A panel 311 wide gives a control of 281 and segments of 93, which leaves 2 points over.
    return { width, int(std::floor(width / 3)) };
}
