/*
 * Offers PDF files by name before they exist. Asking for the formats creates nothing; reading the
 * file list in either of its two forms goes through files(), which makes the copies once and
 * remembers the URLs. Other formats, and objects without copies, fall through to QMimeData.
 */
#include "import/promised_pdf_mime_data.h"

#include "foundation/log.h"
#include "import/pasteboard_formats.h"

#include <QUrl>

ZRPromisedPdfMimeData::ZRPromisedPdfMimeData(QList<ZRTmpAssetCopy> copies)
    : m_copies(std::move(copies))
{
}

QStringList ZRPromisedPdfMimeData::formats() const
{
    QStringList types = QMimeData::formats();
    if (!m_copies.isEmpty())
        types << ZRPasteboardType::uriList() << ZRPasteboardType::gnomeCopiedFiles();
    return types;
}

bool ZRPromisedPdfMimeData::hasFormat(const QString& type) const { return formats().contains(type); }

QList<QUrl> ZRPromisedPdfMimeData::files() const
{
    if (m_done)
        return m_files;
    // Set before the loop, so a copy that fails is not tried again on a later read; it is just
    // missing from the list.
    m_done = true;
    for (const ZRTmpAssetCopy& copy : m_copies) {
        if (zrMakeTmpAssetCopy(copy)) {
            m_files.append(QUrl::fromLocalFile(copy.target));
            ++m_made;
        } else {
            log().warn(QStringLiteral("#pasteboard No PDF copy of ") + copy.source);
        }
    }
    return m_files;
}

QVariant ZRPromisedPdfMimeData::retrieveData(const QString& type, QMetaType preferred) const
{
    if (m_copies.isEmpty())
        return QMimeData::retrieveData(type, preferred);
    if (type == ZRPasteboardType::uriList()) {
        QVariantList urls;
        for (const QUrl& file : files())
            urls.append(file);
        return urls;
    }
    if (type == ZRPasteboardType::gnomeCopiedFiles()) {
        // The word "copy" comes first, then one encoded URL per line, with no line feed at the
        // end.
        QByteArray copied("copy");
        for (const QUrl& file : files())
            copied += '\n' + file.toEncoded();
        return copied;
    }
    return QMimeData::retrieveData(type, preferred);
}
