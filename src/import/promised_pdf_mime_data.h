// Documents on the clipboard or in a drag promise their PDFs as files: the list names the copies
// in the library's temporary folder from the start, and each copy is made when another application
// first asks for the file list (a paste or a drop), not when the documents are copied or dragged.
// GUI thread, as the clipboard and the drag read their data there.
#pragma once

#include "library/asset_store.h"

#include <QList>
#include <QMimeData>

class ZRPromisedPdfMimeData : public QMimeData {
    Q_OBJECT
public:
    explicit ZRPromisedPdfMimeData(QList<ZRTmpAssetCopy> copies);

    QStringList formats() const override;
    bool hasFormat(const QString& type) const override;
    /// Copies made so far (each is made once, on the first read of the file list).
    int madeCopies() const { return m_made; }

protected:
    QVariant retrieveData(const QString& type, QMetaType preferred) const override;

private:
    /// The copies that could be made, as file URLs.
    QList<QUrl> files() const;

    QList<ZRTmpAssetCopy> m_copies;
    mutable bool m_done = false;
    mutable QList<QUrl> m_files;
    mutable int m_made = 0;
};
