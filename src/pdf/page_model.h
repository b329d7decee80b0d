// The model of one page of an edited document: what the page is built from (an original PDF page
// or an original image), what is known about that original, its text layer, its compression mode
// and the rotation asked for. Pages are never edited in place: a changed copy of the model is
// built into a new page from the original, so repeated turns or recompressions start afresh.
//
// Threads: a value used on its holder's thread. Copies share the original page (it is not
// changed by the model except for the moment smartOCRImage renders it).
#pragma once

#include "pdf/found_records.h"
#include "pdf/page_assembly.h"
#include "pdf/pdf_worker.h"
#include "pdf/squeeze_mode.h"

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class SmartPDFPage;

struct SmartPDFPageMeta {
    /// A new model: a new UUID text as id, fresh, every other field empty or 0.
    SmartPDFPageMeta();

    /// Identity of the model (36-character UUID text); the manager finds models by it.
    QString id;
    /// The facts about the original page have not been taken from it yet.
    bool fresh = true;
    /// The page built from when there is no original image; a copy of its own, so it outlives
    /// edits of the document it came from.
    std::shared_ptr<SmartPDFPage> originalPage;
    /// Its text, trimmed at both ends, has at least one character.
    bool originalPageHasText = false;
    /// The original page's own rotation, degrees.
    qint64 originalPageRotation = 0;
    /// Added to every page built from the model.
    std::optional<QList<SmartPDFAnnotation>> originalAnnotations;
    /// When set, the page is built from this image and originalPage is not used.
    std::optional<QImage> originalImage;
    /// The page's text layer.
    std::optional<SmartFoundPage> foundPage;
    /// The compression mode for the page's image; none keeps images and copies PDF pages.
    std::optional<SmartPDFSqueezeMode> squeeze;
    /// Degrees asked for on top of the page's own rotation (steps of 90, not wrapped).
    qint64 rotation = 0;
    /// Degrees the text layer is turned.
    qint64 textRotation = 0;
    /// A caller's thumbnail; the engine never reads or writes it.
    std::optional<QImage> thumbnailImage;

    /// When fresh and an original page is set, takes its text flag and rotation from it; then
    /// clears `fresh` in every case.
    void resolveOriginalPage();
    /// textRotation = originalPageRotation + rotation; answers it.
    qint64 updateTextRotation();
};

/// The image text recognition reads for the model: the original image turned by `rotation`, or
/// the original page rendered with `rotation` added to its own (put back afterwards); none, with
/// a warning, when the model has neither. With `isolated` a page is rendered in the PDF worker,
/// stopped (a null image) when `isolated` answers true.
std::optional<QImage> smartOCRImage(const SmartPDFPageMeta& meta, const ZRPdfWorkerCancel* isolated = nullptr);

/// The pixel size text recognition renders a page of `pageSize` points (as shown) at: the long
/// side max(width, 1024, height) × 300 ÷ 72, the short side in proportion.
QSizeF smartRenderedSize(const QSizeF& pageSize);
/// The page rendered at smartRenderedSize for text recognition, passed through PNG bytes.
QImage smartRenderedImage(const SmartPDFPage& page, const ZRPdfWorkerCancel* isolated = nullptr);
