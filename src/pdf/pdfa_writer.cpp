/*
 * Rewrites a finished PDF as an archival one, or returns nothing and a reason. ArchivalCheck first
 * walks the resources, transparency groups and annotations of the pages and keeps the first reason
 * to refuse. Only if there is none does smartPDFAData set the document info, derive the XMP packet
 * from it, attach the sRGB output intent and let qpdf write the result. That order matters: the
 * XMP reads the info after its entries are settled. The QPDF object and the check live for one
 * call, so nothing is shared between calls.
 */
#include "pdf/pdfa_writer.h"

#include "foundation/json_helpers.h"
#include "foundation/log.h"
#include "zimkit/string.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <lcms2.h>

#include <exception>
#include <optional>
#include <set>

namespace {

constexpr auto outputCondition = "sRGB IEC61966-2.1";

// Annotation flags of the PDF reference: Invisible, Hidden, Print, NoView, ToggleNoView.
constexpr int invisibleFlag = 1;
constexpr int hiddenFlag = 2;
constexpr int printFlag = 4;
// The flags are bits of one integer, so they combine: 36 is Print with NoView and is refused,
// while 4 alone passes.
constexpr int noViewFlag = 32;
constexpr int toggleNoViewFlag = 256;

/// The first reason the document cannot be archival; none while everything checked passes.
class ArchivalCheck {
public:
    std::optional<QString> problem;

    // Later reasons are dropped and the walk simply goes on, so the order of the checks decides
    // which reason the caller sees.
    void refuse(const QString& reason)
    {
        if (!problem)
            problem = reason;
    }

    // Fonts and XObjects can bring resources of their own, so this calls itself through checkFont
    // and checkXObject. The firstVisit test ends the recursion when a form's resources lead back
    // to themselves, and spares a dictionary shared by many pages a second walk.
    void checkResources(QPDFObjectHandle resources)
    {
        if (!resources.isDictionary() || !firstVisit(resources))
            return;
        // getKey gives a null object for a missing key, so the type test covers absence as well.
        QPDFObjectHandle fonts = resources.getKey("/Font");
        if (fonts.isDictionary())
            for (const std::string& key : fonts.getKeys())
                checkFont(fonts.getKey(key));
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (xobjects.isDictionary())
            for (const std::string& key : xobjects.getKeys())
                checkXObject(xobjects.getKey(key));
    }

    // Used for the group of a page and of a form. A group without a colour space passes.
    void checkGroup(QPDFObjectHandle group)
    {
        if (group.isDictionary() && isCMYK(group.getKey("/CS")))
            refuse(QStringLiteral("a transparency group is in CMYK"));
    }

    void checkAnnotations(QPDFObjectHandle annotations)
    {
        if (!annotations.isArray())
            return;
        for (int i = 0; i < annotations.getArrayNItems(); ++i) {
            QPDFObjectHandle annotation = annotations.getArrayItem(i);
            if (!annotation.isDictionary())
                continue;
            // A popup is the window of another annotation and is exempt from both rules below.
            QPDFObjectHandle subtype = annotation.getKey("/Subtype");
            if (subtype.isNameAndEquals("/Popup"))
                continue;
            QPDFObjectHandle flags = annotation.getKey("/F");
            // Missing or non-integer flags count as 0, which lacks Print, so such an annotation is
            // refused.
            const int value = flags.isInteger() ? flags.getIntValueAsInt() : 0;
            if (!(value & printFlag) || (value & (invisibleFlag | hiddenFlag | noViewFlag | toggleNoViewFlag)))
                refuse(QStringLiteral("an annotation would not print"));
            // A link needs no appearance, but it has already had to pass the flag test above.
            QPDFObjectHandle appearance = annotation.getKey("/AP");
            if (!subtype.isNameAndEquals("/Link") && !(appearance.isDictionary() && appearance.hasKey("/N")))
                refuse(QStringLiteral("an annotation has no appearance of its own"));
        }
    }

private:
    // Direct objects have no number of their own and would all look like the same entry in the
    // set, so they are always checked. That cannot loop, because a cycle in a PDF has to pass
    // through an indirect object.
    bool firstVisit(QPDFObjectHandle object)
    {
        if (!object.isIndirect())
            return true;
        return m_seen.insert(object.getObjGen()).second;
    }

    static bool isCMYK(QPDFObjectHandle space)
    {
        if (space.isNameAndEquals("/DeviceCMYK"))
            return true;
        // An indexed space over CMYK is CMYK too.
        return space.isArray() && space.getArrayNItems() >= 2 && space.getArrayItem(0).isNameAndEquals("/Indexed")
            && space.getArrayItem(1).isNameAndEquals("/DeviceCMYK");
    }

    // An embedded font has its program in the font descriptor. Where that descriptor sits depends
    // on the kind of font, so the dictionary that holds it is found first.
    void checkFont(QPDFObjectHandle font)
    {
        if (!font.isDictionary() || !firstVisit(font))
            return;
        QPDFObjectHandle subtype = font.getKey("/Subtype");
        if (subtype.isNameAndEquals("/Type3")) {
            // Its glyphs are drawn by the file itself, with the fonts of their own resources.
            checkResources(font.getKey("/Resources"));
            // A Type 3 font has no font program to embed, so it must not reach the test below.
            return;
        }
        QPDFObjectHandle described = font;
        // A composite font keeps its descriptor in its one descendant, not in itself. If the
        // descendant is missing, the null object leads to "not embedded".
        if (subtype.isNameAndEquals("/Type0")) {
            QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
            described = descendants.isArray() && descendants.getArrayNItems() > 0 ? descendants.getArrayItem(0)
                                                                                  : QPDFObjectHandle::newNull();
        }
        QPDFObjectHandle descriptor
            = described.isDictionary() ? described.getKey("/FontDescriptor") : QPDFObjectHandle::newNull();
        // The key depends on the format of the font program: Type 1, TrueType, or the compact and
        // OpenType forms. Any one of them is enough.
        const bool embedded = descriptor.isDictionary()
            && (descriptor.hasKey("/FontFile") || descriptor.hasKey("/FontFile2") || descriptor.hasKey("/FontFile3"));
        if (!embedded) {
            // The name comes from the outer font, and qpdf keeps the leading slash, as in "the
            // font /Helvetica is not embedded".
            QPDFObjectHandle name = font.getKey("/BaseFont");
            refuse(QStringLiteral("the font %1 is not embedded")
                       .arg(name.isName() ? QString::fromStdString(name.getName()) : QStringLiteral("(unnamed)")));
        }
    }

    // Images, forms and PostScript are told apart by subtype. A stream drawn in many places is
    // checked once.
    void checkXObject(QPDFObjectHandle xobject)
    {
        if (!xobject.isStream() || !firstVisit(xobject))
            return;
        // The handle shares the stream's own dictionary, so removing a key below changes the
        // document that is written later, although this is part of the check.
        QPDFObjectHandle dictionary = xobject.getDict();
        QPDFObjectHandle subtype = dictionary.getKey("/Subtype");
        if (subtype.isNameAndEquals("/Image")) {
            if (isCMYK(dictionary.getKey("/ColorSpace")))
                refuse(QStringLiteral("an image is in CMYK"));
            if (dictionary.hasKey("/Alternates"))
                refuse(QStringLiteral("an image has alternates"));
            // Smoothing is the viewer's choice in an archival file; the samples stay as they are.
            if (dictionary.getKey("/Interpolate").isBool())
                dictionary.removeKey("/Interpolate");
        } else if (subtype.isNameAndEquals("/Form")) {
            // A form can carry a group and resources like a page, and through them further forms,
            // so the walk goes down to any depth.
            checkGroup(dictionary.getKey("/Group"));
            checkResources(dictionary.getKey("/Resources"));
        } else if (subtype.isNameAndEquals("/PS")) {
            refuse(QStringLiteral("the file holds PostScript"));
        }
    }

    // Fonts, XObjects and resource dictionaries share this set. Object numbers mean something only
    // within one file, so an ArchivalCheck must not be used for a second document.
    std::set<QPDFObjGen> m_seen;
};

// getUTF8Value converts from whichever encoding the PDF string has. A missing entry, or one that
// is no string, becomes empty, and xmpPacket then leaves it out.
QString infoText(QPDFObjectHandle info, const char* key)
{
    QPDFObjectHandle value = info.isDictionary() ? info.getKey(key) : QPDFObjectHandle::newNull();
    return value.isString() ? QString::fromStdString(value.getUTF8Value()) : QString();
}

// XMP defines title and description as language alternatives, so even a single text needs the Alt
// list with an x-default item. Both values go in through one `arg` call, so a title that contains
// "%1" is not expanded again.
QString xmpAlternative(const char* element, const QString& text)
{
    return QStringLiteral("<%1><rdf:Alt><rdf:li xml:lang=\"x-default\">%2</rdf:li></rdf:Alt></%1>")
        .arg(QLatin1String(element), escape(text));
}

/// The XMP packet: every info entry that has an XMP equivalent, with the same value.
QByteArray xmpPacket(const QString& title, const QString& author, const QString& subject, const QString& keywords,
    const QString& producer, const QString& creator, const QString& date)
{
    // Empty entries get no element, so the XMP does not claim a value that the info lacks. Text
    // from outside is escaped before it enters the XML.
    QString properties;
    if (!title.isEmpty())
        properties += xmpAlternative("dc:title", title);
    if (!author.isEmpty())
        properties
            += QStringLiteral("<dc:creator><rdf:Seq><rdf:li>%1</rdf:li></rdf:Seq></dc:creator>").arg(escape(author));
    if (!subject.isEmpty())
        properties += xmpAlternative("dc:description", subject);
    if (!keywords.isEmpty())
        properties += QStringLiteral("<pdf:Keywords>%1</pdf:Keywords>").arg(escape(keywords));
    properties += QStringLiteral("<pdf:Producer>%1</pdf:Producer>").arg(escape(producer));
    properties += QStringLiteral("<xmp:CreatorTool>%1</xmp:CreatorTool>").arg(escape(creator));
    // One `arg` fills both places, so the two dates cannot differ, just as both info dates are set
    // from one string.
    properties += QStringLiteral("<xmp:CreateDate>%1</xmp:CreateDate><xmp:ModifyDate>%1</xmp:ModifyDate>").arg(date);
    // The `begin` attribute holds a byte order mark, which toUtf8 writes as EF BB BF; it tells a
    // scanner the packet's encoding. `pdfaid` is what declares the file PDF/A part 2, level B.
    const QString packet = QStringLiteral("<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                                          "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                                          "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                                          "<rdf:Description rdf:about=\"\""
                                          " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\""
                                          " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
                                          " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\""
                                          " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
                                          "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>\n"
                                          "%1\n"
                                          "</rdf:Description>\n"
                                          "</rdf:RDF>\n"
                                          "</x:xmpmeta>\n"
                                          "<?xpacket end=\"w\"?>")
                               .arg(properties);
    return packet.toUtf8();
}

// newUnicodeString takes UTF-8 and picks a PDF text encoding that can hold it. newString would
// store the bytes as they are, which suits only the ASCII values below.
QPDFObjectHandle textString(const QString& text) { return QPDFObjectHandle::newUnicodeString(text.toStdString()); }

} // namespace

// Empty means failure at any step. Once the profile exists, every path reaches cmsCloseProfile,
// which frees it.
QByteArray smartSRGBProfile()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    if (!profile)
        return {};
    // Version 2 is what every archival reader knows.
    cmsSetProfileVersion(profile, 2.1);
    cmsUInt32Number size = 0;
    QByteArray bytes;
    // The first call has no buffer and only reports the size needed; the second fills the array
    // made to that size.
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(qsizetype(size));
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    cmsCloseProfile(profile);
    return bytes;
}

// `error` is written only on failure, so its old content stays after a success; an empty result is
// the sign to look at it.
QByteArray smartPDFAData(
    const QByteArray& pdf, const QString& producer, const QString& creator, const QDateTime& moment, QString* error)
{
    // Sets the reason, if the caller wants one, and gives the empty result, so each refusal is a
    // single return.
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return QByteArray();
    };
    try {
        QPDF qpdf;
        // qpdf would otherwise print its warnings to standard error.
        qpdf.setSuppressWarnings(true);
        // qpdf reads from this memory without copying it, so `pdf` must stay valid as long as
        // `qpdf` is used.
        qpdf.processMemoryFile("document", pdf.constData(), size_t(pdf.size()));
        const std::string version = qpdf.getPDFVersion();
        // Only the major number decides: "1.7" passes and "2.0" is refused. The length test comes
        // first so that the index is valid.
        if (version.size() < 3 || version[0] != '1')
            return fail(
                QStringLiteral("PDF %1 is newer than an archival file may be").arg(QString::fromStdString(version)));

        QPDFObjectHandle root = qpdf.getRoot();
        ArchivalCheck check;
        // Attachments and document scripts hang from the catalog's name dictionary. They are
        // tested before the pages, so their reason wins over one found on a page.
        QPDFObjectHandle names = root.getKey("/Names");
        if (names.isDictionary() && names.hasKey("/EmbeddedFiles"))
            check.refuse(QStringLiteral("the file has embedded files"));
        if ((names.isDictionary() && names.hasKey("/JavaScript")) || root.hasKey("/AA"))
            check.refuse(QStringLiteral("the file has scripts or actions"));
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(qpdf).getAllPages()) {
            QPDFObjectHandle pageObject = page.getObjectHandle();
            // Resources may be inherited from the page tree, and getAttribute follows that.
            // `false` asks for no private copy of a shared dictionary, which a check does not
            // need. The group and annotations are not inheritable and are read from the page
            // itself.
            check.checkResources(page.getAttribute("/Resources", false));
            check.checkGroup(pageObject.getKey("/Group"));
            check.checkAnnotations(pageObject.getKey("/Annots"));
            if (pageObject.hasKey("/AA"))
                check.refuse(QStringLiteral("a page has actions"));
        }
        // Nothing is added to the document until the whole check has passed.
        if (check.problem)
            return fail(*check.problem);

        // The document info and the XMP carry the same facts and the same moment.
        const QDateTime utc = moment.toUTC();
        QPDFObjectHandle trailer = qpdf.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        // The info must be an indirect object of the file, so a missing one is created as such and
        // hung in the trailer.
        if (!info.isDictionary()) {
            info = qpdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        info.replaceKey("/Producer", textString(producer));
        info.replaceKey("/Creator", textString(creator));
        // Both this form and the XMP one below end at whole seconds and are in UTC, marked by Z,
        // so they name the same instant.
        const QString pdfDate = QStringLiteral("D:") + utc.toString(QStringLiteral("yyyyMMddHHmmss")) + u'Z';
        info.replaceKey("/CreationDate", QPDFObjectHandle::newString(pdfDate.toStdString()));
        info.replaceKey("/ModDate", QPDFObjectHandle::newString(pdfDate.toStdString()));
        // A trapping state the XMP would have to repeat says nothing about the page's look.
        info.removeKey("/Trapped");
        // Title, author, subject and keywords are read back from the info, where they were left
        // untouched, so the two sources agree.
        const QByteArray xmp = xmpPacket(infoText(info, "/Title"), infoText(info, "/Author"),
            infoText(info, "/Subject"), infoText(info, "/Keywords"), producer, creator,
            utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z');
        QPDFObjectHandle metadata = qpdf.newStream(std::string(xmp.constData(), size_t(xmp.size())));
        metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
        metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
        // This replaces any metadata the file came with, which would describe the old info.
        root.replaceKey("/Metadata", metadata);

        const QByteArray profile = smartSRGBProfile();
        if (profile.isEmpty())
            return fail(QStringLiteral("the sRGB profile cannot be made"));
        QPDFObjectHandle profileStream = qpdf.newStream(std::string(profile.constData(), size_t(profile.size())));
        // The number of colour components in the profile: red, green and blue.
        profileStream.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
        QPDFObjectHandle intent = QPDFObjectHandle::newDictionary();
        intent.replaceKey("/Type", QPDFObjectHandle::newName("/OutputIntent"));
        // This subtype is the one that marks an output intent as PDF/A, in part 2 as well.
        intent.replaceKey("/S", QPDFObjectHandle::newName("/GTS_PDFA1"));
        intent.replaceKey("/OutputConditionIdentifier", QPDFObjectHandle::newString(outputCondition));
        intent.replaceKey("/Info", QPDFObjectHandle::newString(outputCondition));
        intent.replaceKey("/RegistryName", QPDFObjectHandle::newString("http://www.color.org"));
        intent.replaceKey("/DestOutputProfile", profileStream);
        // Any earlier intents are replaced, so the file has one profile to interpret its device
        // colours by.
        root.replaceKey("/OutputIntents", QPDFObjectHandle::newArray({ qpdf.makeIndirectObject(intent) }));

        QPDFWriter writer(qpdf);
        writer.setOutputMemory();
        // qpdf keeps the input's encryption by default, and an archival file may have none.
        writer.setPreserveEncryption(false);
        // This only raises the version: 1.3 becomes 1.4, while 1.6 stays.
        writer.setMinimumPDFVersion("1.4");
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        // The bytes are copied, because the writer's buffer is freed when this function returns.
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception& exception) {
        // qpdf reports damage and missing passwords by throwing. Its own message goes to the log
        // only; the caller gets a general reason.
        log().trace(QStringLiteral("#pdf qpdf: %1").arg(qvJSONQuote(QString::fromUtf8(exception.what()))));
        return fail(QStringLiteral("the document cannot be read or written"));
    }
}
