// Making and changing the engine's pages outside a document's own operations: a page held alone
// in its own one-page document, a page drawn from an image, a page's text, its rotation and its
// annotations.
//
// Threads: as the pages' documents (one thread at a time).
#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <QImage>
#include <QList>
#include <QString>

#include <memory>

class SmartPDFPage;
namespace Poppler {
class Document;
}

/// A copy of `page` (with its fields) that owns the one-page document it lives in, so it stays
/// valid whatever happens to the page's own document; null when the copy fails (logged).
std::shared_ptr<SmartPDFPage> smartDetachedPage(const SmartPDFPage& page);

/// A page showing `image` over its whole media box, which measures the image's size in points
/// (a resolution within rounding of whole dots per inch taken as that, then rounded to a
/// thousandth of a point); the page owns its one-page document. Transparent areas are white.
/// Null for a null image, one above 100 megapixels or one whose size in points is not positive.
std::shared_ptr<SmartPDFPage> smartPageWithImage(const QImage& image);

/// The page's text as poppler reads it (the empty text when it has none or cannot be read).
QString smartPageString(const SmartPDFPage& page);
/// Page `index` of an open reader; the empty text when there is no such page.
QString smartPageString(Poppler::Document& document, int index);
/// At least one character once white space and line breaks are cut from both ends.
bool smartHasText(const QString& text);

/// Sets the page's own rotation to `degrees` brought into 0 ..< 360 (the value is written as a
/// multiple of 90; a partial turn is dropped).
void smartSetPageRotation(SmartPDFPage& page, qint64 degrees);

/// One annotation dictionary of a page, with the page that holds it kept alive.
struct SmartPDFAnnotation {
    std::shared_ptr<const SmartPDFPage> owner;
    QPDFObjectHandle dictionary;
};

/// The annotations of `page`, in the order of its "Annots" array.
QList<SmartPDFAnnotation> smartPageAnnotations(const std::shared_ptr<const SmartPDFPage>& page);
/// Removes every annotation of the page.
void smartRemoveAnnotations(SmartPDFPage& page);
/// Adds a copy of the annotation at the end of the page's annotations, pointing at this page;
/// false when it cannot be copied (logged).
bool smartAddAnnotation(SmartPDFPage& page, const SmartPDFAnnotation& annotation);
