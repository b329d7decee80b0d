// Small synthetic PDFs for the image extraction tests: one page whose "XObject" dictionary a test
// fills with image streams built here (Flate samples, JPEG from QImage, JPEG 2000 from openjp2,
// ICC profiles from lcms2).
#pragma once

#include "pdf/embedded_images.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <lcms2.h>
#include <openjpeg.h>

#include <cstring>
#include <string>
#include <vector>

/// `raw` as a zlib stream, the form FlateDecode undoes.
inline QByteArray zlibBytes(const QByteArray& raw)
{
    return qCompress(raw, 9).mid(4); // qCompress puts the length in front of the zlib stream
}

inline QByteArray jpegBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

/// A JPEG 2000 code stream of an RGB image, encoded losslessly by openjp2.
inline QByteArray j2kBytes(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    opj_image_cmptparm_t parameters[3];
    std::memset(parameters, 0, sizeof parameters);
    for (opj_image_cmptparm_t& component : parameters) {
        component.dx = component.dy = 1;
        component.w = OPJ_UINT32(image.width());
        component.h = OPJ_UINT32(image.height());
        component.prec = 8;
    }
    opj_image_t* j2k = opj_image_create(3, parameters, OPJ_CLRSPC_SRGB);
    j2k->x1 = OPJ_UINT32(image.width());
    j2k->y1 = OPJ_UINT32(image.height());
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            for (int c = 0; c < 3; ++c)
                j2k->comps[c].data[y * image.width() + x] = row[3 * x + c];
        }
    }
    opj_cparameters_t encoding;
    opj_set_default_encoder_parameters(&encoding);
    encoding.numresolution = 1;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_setup_encoder(codec, &encoding, j2k);

    QByteArray bytes;
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    opj_stream_set_user_data(stream, &bytes, nullptr);
    opj_stream_set_write_function(stream, [](void* data, OPJ_SIZE_T size, void* user) -> OPJ_SIZE_T {
        static_cast<QByteArray*>(user)->append(static_cast<const char*>(data), qsizetype(size));
        return size;
    });
    opj_stream_set_skip_function(stream, [](OPJ_OFF_T, void*) -> OPJ_OFF_T { return -1; });
    opj_stream_set_seek_function(stream, [](OPJ_OFF_T, void*) -> OPJ_BOOL { return OPJ_FALSE; });
    const bool encoded
        = opj_start_compress(codec, j2k, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(j2k);
    return encoded ? bytes : QByteArray();
}

/// The bytes of an ICC profile made by lcms2 (sRGB, or a grey profile with the sRGB curve).
inline std::string iccProfile(bool gray)
{
    cmsHPROFILE profile = nullptr;
    if (gray) {
        cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
        profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
        cmsFreeToneCurve(curve);
    } else {
        profile = cmsCreate_sRGBProfile();
    }
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

/// A one-page document; the page's resources hold an "XObject" dictionary to fill.
class ImagePage {
public:
    ImagePage()
    {
        pdf.emptyPDF();
        QPDFObjectHandle page
            = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 200] /Resources << /XObject << >> >> >>");
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }

    QPDFPageObjectHelper page() { return QPDFPageDocumentHelper(pdf).getAllPages().at(0); }

    /// A stream with the dictionary given in PDF syntax and `data` stored as they are.
    QPDFObjectHandle stream(const std::string& dictionary, const QByteArray& data)
    {
        QPDFObjectHandle object = pdf.newStream(data.toStdString());
        QPDFObjectHandle parsed = QPDFObjectHandle::parse(dictionary);
        for (const std::string& key : parsed.getKeys())
            object.getDict().replaceKey(key, parsed.getKey(key));
        return object;
    }

    /// An image stream: "/Type /XObject /Subtype /Image" and `entries` (PDF syntax).
    QPDFObjectHandle image(const std::string& entries, const QByteArray& data)
    {
        return stream("<< /Type /XObject /Subtype /Image " + entries + " >>", data);
    }

    void add(const std::string& name, QPDFObjectHandle object)
    {
        page().getObjectHandle().getKey("/Resources").getKey("/XObject").replaceKey("/" + name, object);
    }

    struct Delivered {
        QString name;
        EmbeddedImage image;
    };

    std::vector<Delivered> extract(std::optional<PDFReadError>* error = nullptr)
    {
        std::vector<Delivered> delivered;
        const std::optional<PDFReadError> result
            = extractImages(page(), [&](const EmbeddedImage& image, const QString& name) {
                  delivered.push_back({ name, image });
              });
        if (error)
            *error = result;
        return delivered;
    }

    QPDF pdf;
};
