// What each overlay button is: from a found value of the analysis and the document's present values, the
// button's value object, kind colour, whether it is highlighted (the value is already the document's),
// and its tool tip. Amounts are compared in whole hundredths after rounding to two places.
//
// Threads: plain values; call on the thread of the document's context for `of`, any thread otherwise.
#pragma once

#include "foundation/decimal.h"
#include "import/found_element.h"
#include "pdfview/pdf_overlay_analysis.h"

#include <QColor>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class DocumentSchema;

/// The document's values the buttons compare with.
struct PDFOverlayDocumentFacts {
    std::optional<Decimal> gross;
    /// The tax total when set, then each tax line's amount, in list order.
    QList<Decimal> taxAmounts;
    std::optional<qint64> day; ///< day number of the document date
    QString iban;
    QString title;

    static PDFOverlayDocumentFacts of(const DocumentSchema& document);
};

/// One button to make.
struct PDFOverlaySpec {
    int page = 0;
    QRectF box; ///< page space
    std::shared_ptr<const ZRFoundElement> value; ///< null for an IBAN or identifier that could not be made
    QColor color; ///< the kind colour, opaque
    bool highlighted = false;
    QString toolTipFormat; ///< localisation key with one "%@"
    QString toolTipArgument;
};

/// The button for a found value, or none when the value is of no known type or its "value" does not fit
/// the type (an amount that is no number, a day that is no integer or names no date, a text kind whose
/// value is not text).
std::optional<PDFOverlaySpec> pdfOverlaySpec(
    const PDFFoundValue& found, const PDFOverlayDocumentFacts& facts, bool taxMode);

/// The rectangle a button takes for a value's rectangle in the view: two points wider on each side and
/// one taller at top and bottom.
QRectF pdfOverlayButtonFrame(const QRectF& valueRect);
