// PDFs that are small on disk and ruinous to draw or read, made with qpdf the way a hostile sender
// would: an image that declares more pixels than it carries, and content compressed twice so that
// a few kilobytes expand to hundreds of megabytes.
#pragma once

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QByteArray>

#include <functional>
#include <map>
#include <string>
#include <vector>

/// The deflated bytes of what `feed` writes into the pipeline.
inline std::string deflatedBytes(const std::function<void(Pipeline&)>& feed)
{
    Pl_Buffer out("deflated");
    Pl_Flate flate("deflate", &out, Pl_Flate::a_deflate);
    feed(flate);
    flate.finish();
    const std::shared_ptr<Buffer> buffer = out.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

/// `mebibytes` MiB of spaces (valid, empty page content), deflated twice.
inline std::string twiceDeflatedSpaces(int mebibytes)
{
    const std::string once = deflatedBytes([&](Pipeline& pipe) {
        const std::string chunk(1 << 20, ' ');
        for (int i = 0; i < mebibytes; ++i)
            pipe.write(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size());
    });
    return deflatedBytes(
        [&](Pipeline& pipe) { pipe.write(reinterpret_cast<const unsigned char*>(once.data()), once.size()); });
}

struct HostilePage {
    qint64 imageWidth = 0; ///< an 8-bit grey image of this declared size, with one byte of data
    qint64 imageHeight = 0;
    bool imageInForm = false; ///< the image is drawn by a form the page draws
    int contentMebibytes = 0; ///< content of this many MiB of spaces, deflated twice
};

/// One page per entry (a US Letter page); pages with equal content share one content stream.
inline QByteArray hostilePdf(const std::vector<HostilePage>& pages)
{
    QPDF qpdf;
    qpdf.emptyPDF();
    QPDFPageDocumentHelper helper(qpdf);
    std::map<int, QPDFObjectHandle> sharedContent;
    for (const HostilePage& spec : pages) {
        QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /XObject << >> >>");
        std::string drawn;
        if (spec.imageWidth > 0) {
            QPDFObjectHandle image = qpdf.newStream(std::string(1, '\x80'));
            image.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Image /Width "
                + std::to_string(spec.imageWidth) + " /Height " + std::to_string(spec.imageHeight)
                + " /ColorSpace /DeviceGray /BitsPerComponent 8 >>"));
            if (spec.imageInForm) {
                QPDFObjectHandle form = qpdf.newStream(std::string("/Im0 Do"));
                form.replaceDict(QPDFObjectHandle::parse(
                    "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << >> >> >>"));
                form.getDict().getKey("/Resources").getKey("/XObject").replaceKey("/Im0", image);
                resources.getKey("/XObject").replaceKey("/Fm0", form);
                drawn = "q 612 0 0 792 0 0 cm /Fm0 Do Q\n";
            } else {
                resources.getKey("/XObject").replaceKey("/Im0", image);
                drawn = "q 612 0 0 792 0 0 cm /Im0 Do Q\n";
            }
        }
        QPDFObjectHandle content;
        if (spec.contentMebibytes > 0) {
            auto& shared = sharedContent[spec.contentMebibytes];
            if (!shared.isInitialized()) {
                shared = qpdf.newStream();
                shared.replaceStreamData(twiceDeflatedSpaces(spec.contentMebibytes),
                    QPDFObjectHandle::parse("[/FlateDecode /FlateDecode]"), QPDFObjectHandle::newNull());
            }
            content = shared;
        } else {
            content = qpdf.newStream(drawn);
        }
        QPDFObjectHandle page
            = qpdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", content);
        helper.addPage(QPDFPageObjectHelper(page), false);
    }
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    // As made: compressing the streams again would undo the point of the file.
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}
