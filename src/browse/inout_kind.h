// The debit / credit / document switch of the inspector: which segment a document shows, what
// choosing a segment writes, the segments' names and icons, and how wide the control is drawn.
// GUI thread, with the library's main context.
#pragma once

#include <QString>
#include <QStringList>

class DocumentSchema;

/// The segments by index.
enum ZRInOutSegment { ZRInOutDebit = 0, ZRInOutCredit = 1, ZRInOutDocument = 2 };

/// One segment: its title and tooltip key and the name of its icon.
struct ZRInOutSegmentInfo {
    QString titleKey; ///< "inout.debit", "inout.credit", "inout.document"
    QString iconName; ///< a bundled icon
};
/// The three segments, by index.
const ZRInOutSegmentInfo& zrInOutSegmentInfo(int segment);

/// 2 for a document with a document type (whatever its credit flag), else 1 for a credit, else 0;
/// 0 without a document.
int zrInOutSegmentValue(const DocumentSchema* document);
/// The title key of the document's kind, chosen like the segment; the debit's without a document.
QString zrInOutSegmentTitleKey(const DocumentSchema* document);
/// Writes the kind: above 1 gives the document the default document type and keeps its credit
/// flag; 1 and every other value make it a receipt again, a credit for 1 and a debit otherwise.
/// Nothing without a document. Does not save.
void zrSetInOutSegmentValue(DocumentSchema* document, int value);
/// The stored keys the segment and its title follow.
const QStringList& zrInOutAffectingKeys();

/// The control's width and each segment's for a panel of `panelWidth`: 30 points less, and a third
/// of that rounded down to a whole point.
struct ZRInOutLayout {
    double controlWidth = 0;
    int segmentWidth = 0;
};
ZRInOutLayout zrInOutLayout(double panelWidth);
