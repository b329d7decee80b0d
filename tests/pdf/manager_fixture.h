// Helpers of the page model, manager and page editing tests: documents whose pages are told apart
// by a one-word label, the labels, rotations and annotation texts of what the manager writes
// (read back by poppler and qpdf), and counters of the manager's two notices.
#pragma once

#include "page_pdf_builder.h"
#include "pdf/document_manager.h"
#include "pdf/smart_pdf_document.h"
#include "pdf/smart_pdf_page.h"

#include "foundation/notification_center.h"

#include <qpdf/QPDF.hh>

#include <poppler-qt6.h>

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <atomic>

/// A letter-sized page per label showing that word, turned by the rotation given for it (0
/// when the list is shorter).
inline QByteArray labelledPdf(const QStringList& labels, const QList<int>& rotations = {})
{
    std::vector<TestPage> pages;
    for (qsizetype i = 0; i < labels.size(); ++i)
        pages.push_back(
            testPage(QRectF(0, 0, 612, 792), i < rotations.size() ? rotations[i] : 0, {}, labels[i].toUtf8()));
    return buildTestPdf(pages);
}

/// The bytes with annotations of subtype Text added to page `pageIndex`, their Contents the
/// given texts in order.
inline QByteArray withAnnotations(const QByteArray& pdf, int pageIndex, const QStringList& texts)
{
    QPDF qpdf;
    qpdf.processMemoryFile("annotated", pdf.constData(), size_t(pdf.size()));
    QPDFObjectHandle page = QPDFPageDocumentHelper(qpdf).getAllPages().at(size_t(pageIndex)).getObjectHandle();
    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    double y = 700;
    for (const QString& text : texts) {
        QPDFObjectHandle annotation = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Text >>");
        annotation.replaceKey("/Rect", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(50, y, 70, y + 20)));
        annotation.replaceKey("/Contents", QPDFObjectHandle::newUnicodeString(text.toStdString()));
        annotation.replaceKey("/P", page);
        annots.appendItem(qpdf.makeIndirectObject(annotation));
        y -= 40;
    }
    page.replaceKey("/Annots", annots);
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

/// What poppler reads from written bytes: per page its text (trimmed), rotation and annotation
/// contents. Empty lists when poppler cannot open the bytes.
struct WrittenPages {
    QStringList texts;
    QList<int> rotations;
    QList<QStringList> annotations;
};

inline WrittenPages writtenPages(const QByteArray& pdf)
{
    WrittenPages result;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document)
        return result;
    for (int i = 0; i < document->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page = document->page(i);
        result.texts.append(page->text(QRectF(-1e6, -1e6, 2e6, 2e6)).simplified());
        switch (page->orientation()) {
        case Poppler::Page::Landscape:
            result.rotations.append(90);
            break;
        case Poppler::Page::UpsideDown:
            result.rotations.append(180);
            break;
        case Poppler::Page::Seascape:
            result.rotations.append(270);
            break;
        default:
            result.rotations.append(0);
        }
        QStringList contents;
        for (const std::unique_ptr<Poppler::Annotation>& annotation : page->annotations())
            contents.append(annotation->contents());
        result.annotations.append(contents);
    }
    return result;
}

/// The labels of the manager's pages as it writes them.
inline QStringList labelsOf(SmartPDFDocumentManager& manager)
{
    return writtenPages(manager.documentData(false)).texts;
}

/// The text layer as plain JSON, "none" when absent: text layer records have no equality.
inline QString layerText(const std::optional<SmartFoundPage>& page)
{
    return page ? page->toJSONString(false) : QStringLiteral("none");
}

/// Counts the manager's notices and notes whether each came on the GUI thread.
class NoticeCounter {
public:
    explicit NoticeCounter(const SmartPDFDocumentManager& manager)
    {
        const auto observe = [this](std::atomic<int>& count) {
            return [this, &count](const QVNotification&) {
                if (QThread::currentThread() != QCoreApplication::instance()->thread())
                    offMain = true;
                ++count;
            };
        };
        m_content = QVNotificationCenter::defaultCenter().addObserver(
            QLatin1String(SmartPDFDocumentContentChanged), observe(content), QVariant(manager.id()));
        m_bytes = QVNotificationCenter::defaultCenter().addObserver(
            QLatin1String(SmartPDFDocumentBytesChanged), observe(bytes), QVariant(manager.id()));
    }
    std::atomic<int> content { 0 };
    std::atomic<int> bytes { 0 };
    std::atomic<bool> offMain { false };

private:
    QVObserverToken m_content;
    QVObserverToken m_bytes;
};
