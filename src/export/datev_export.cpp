/*
 * Packs documents into a zip archive: for each accepted one its PDF and a ledger XML under a
 * shared id, and last a document.xml index that ties the pairs together. exportDATEVForPositions
 * takes each document through exportableFile, ledgerFile, the two adds and indexEntry, and can
 * write the index out only after the loop. The credit flag picks receivable or payable in both the
 * index and the ledger, so the two agree. libzip reads the contents when the archive is closed, so
 * buffers and PDF files must stay in place until then.
 */
#include "export/datev_export.h"

#include "export/text_limits.h"
#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "model/document_assets.h"
#include "model/document_links.h"
#include "model/document_values.h"
#include "model/schema.h"
#include "zimkit/build_facts.h"
#include "zimkit/decimal.h"
#include "zimkit/file.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

#include <zip.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace {

// The id is cut from a UUID and names a document's two files; the other two limits shorten text in
// the ledger entries.
constexpr int kIdLength = 14;
constexpr int kInvoiceIdLength = 12;
constexpr int kNameLength = 50;

QString cDate(const QDateTime& date, const QString& format)
{
    // The C locale keeps the output the same whatever language the user has set. The conversion to
    // local time can move the day: 23:30 UTC on 31 January is written as 1 February in a zone one
    // hour ahead, and as the next month in the index.
    return QLocale::c().toString(date.toLocalTime(), format);
}

std::optional<QDomDocument> loadTemplate(const QString& name)
{
    QFile file(QStringLiteral(":/export/%1.xml").arg(name));
    QDomDocument xml;
    // A resource that can't be opened, is not well-formed XML or has no root element counts as no
    // template, so callers can use documentElement() without testing it.
    if (!file.open(QIODevice::ReadOnly) || !xml.setContent(&file) || xml.documentElement().isNull())
        return std::nullopt;
    return xml;
}

bool isCredit(const DocumentSchema& document) { return document.credit(); }

/// The interface takes amounts and rates with exactly two fraction digits.
QString cents(const Decimal& value) { return twoDigits(value).toFixedString(2); }

/// The document's currency, else the library's, else EUR: the ledger names one everywhere.
QString ledgerCurrency(const DocumentSchema& document)
{
    QString currency = document.currencyCode();
    if (currency.isEmpty())
        currency = defaultCurrencyCode(document);
    if (currency.isEmpty())
        currency = QStringLiteral("EUR");
    return currency;
}

/// The IBAN as the interface writes it (capitals, no spaces); none when it has not that shape.
std::optional<QString> ledgerIban(const QString& stored)
{
    // Two letters, two digits and 11 to 30 more characters allow 15 to 34 in total. The check
    // digits are not verified, only the shape.
    static const QRegularExpression shape(QStringLiteral("^[A-Z]{2}[0-9]{2}[A-Za-z0-9]{11,30}$"));
    // Capitals and whitespace are settled before the match: "de12 3456 7890 1234" becomes
    // "DE12345678901234" and passes, while "DE12 3456" has only four characters after the digits
    // and gives none.
    QString iban = stored.toUpper();
    iban.remove(QRegularExpression(QStringLiteral("\\s")));
    if (!shape.match(iban).hasMatch())
        return std::nullopt;
    return iban;
}

QDomElement textElement(QDomDocument& xml, const QString& name, const QString& text)
{
    QDomElement element = xml.createElement(name);
    // As a text node, a name holding & or < is escaped when the document is serialised. The
    // element belongs to xml but is not in its tree until the caller appends it.
    element.appendChild(xml.createTextNode(text));
    return element;
}

// The value comes before the key; both are strings, so swapped arguments would still compile.
QDomElement property(QDomDocument& xml, const QString& value, const QString& key)
{
    QDomElement element = xml.createElement(QStringLiteral("property"));
    element.setAttribute(QStringLiteral("value"), value);
    element.setAttribute(QStringLiteral("key"), key);
    return element;
}

/// Why the document stays out of the archive; none when it goes in.
std::optional<QString> exportableFile(const DocumentSchema& document)
{
    // The result is the path of the PDF when the document can be exported, and none when it has to
    // be skipped.
    const std::optional<Decimal> gross = document.gross();
    // A missing or zero amount or an invalid date rules the document out here, so the ledger code
    // that follows can format both without checking again.
    if (!gross || gross->isZero() || !document.date().isValid())
        return std::nullopt;
    const std::optional<QString> file = pdfFileUrl(document);
    if (!file || !zrIsFile(*file))
        return std::nullopt;
    return file;
}

QDomElement indexEntry(QDomDocument& index, const DocumentSchema& document, const QString& id)
{
    const bool credit = isCredit(document);
    QDomElement entry = index.createElement(QStringLiteral("document"));
    QDomElement ledger = index.createElement(QStringLiteral("extension"));
    // The name is set as a plain attribute, so the xsi prefix has to be declared in the template
    // that this entry is put into.
    ledger.setAttribute(QStringLiteral("xsi:type"),
        credit ? QStringLiteral("accountsReceivableLedger") : QStringLiteral("accountsPayableLedger"));
    // This name and the PDF's below must match the entry names that exportDATEVForPositions gives
    // to the archive, or the index points at nothing.
    ledger.setAttribute(QStringLiteral("datafile"), id + QStringLiteral(".xml"));
    ledger.appendChild(property(index, cDate(document.date(), QStringLiteral("yyyy-MM")), QStringLiteral("1")));
    ledger.appendChild(property(index,
        credit ? QStringLiteral("Ausgangsrechnungen") : QStringLiteral("Eingangsrechnungen"), QStringLiteral("3")));
    entry.appendChild(ledger);
    QDomElement file = index.createElement(QStringLiteral("extension"));
    file.setAttribute(QStringLiteral("xsi:type"), QStringLiteral("File"));
    file.setAttribute(QStringLiteral("name"), id + QStringLiteral(".pdf"));
    entry.appendChild(file);
    return entry;
}

std::optional<QByteArray> ledgerFile(const DocumentSchema& document, const QString& generatingSystem)
{
    std::optional<QDomDocument> ledger = loadTemplate(QStringLiteral("DATEV-Ledger-Template"));
    ZIM_ASSERT(ledger);
    // Without a template the caller gets none and lists the document as skipped, and the export
    // goes on with the next one.
    if (!ledger)
        return std::nullopt;
    QDomElement root = ledger->documentElement();
    root.setAttribute(QStringLiteral("generator_info"),
        QStringLiteral("%1 %2 (%3)")
            .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(), zimBuildVersion()));
    root.setAttribute(QStringLiteral("generating_system"), generatingSystem);
    const std::optional<QString> invoiceId = zrDatevInvoiceId(document.name(), document.title(), document.uid());
    // Booked in cents: the entries then add up to the consolidated amount exactly.
    const Decimal gross = twoDigits(document.gross().value_or(Decimal()));
    QDomElement consolidate = ledger->createElement(QStringLiteral("consolidate"));
    consolidate.setAttribute(QStringLiteral("consolidatedAmount"), cents(gross));
    consolidate.setAttribute(QStringLiteral("consolidatedDate"), cDate(document.date(), QStringLiteral("yyyy-MM-dd")));
    // Required by the interface, and equal to the entries' currency.
    consolidate.setAttribute(QStringLiteral("consolidatedCurrencyCode"), ledgerCurrency(document));
    // Without an invoice id the attribute is left out here, while each entry below writes a
    // placeholder text instead.
    if (invoiceId)
        consolidate.setAttribute(QStringLiteral("consolidatedInvoiceId"), *invoiceId);
    root.appendChild(consolidate);
    // The split works on the amount already brought to two digits, the same value that
    // consolidatedAmount shows. Each part becomes one child with its own amount and tax rate.
    for (const ZRDatevEntry& entry : zrDatevSplit(gross, qvTaxDetailsList(document)))
        consolidate.appendChild(
            ZRExportDATEV::legderElementFromDoc(*ledger, document, entry.amount, entry.rate, invoiceId));
    return ledger->toByteArray(4);
}

/// Adds `source` under `name`, or frees it when that fails.
bool addSource(zip_t* archive, const QString& name, zip_source_t* source)
{
    // A source that could not be created arrives as null, so addBuffer and addFile can pass their
    // result on unchecked.
    if (!source)
        return false;
    // On success the archive takes over the source, so it is freed here only when the add fails.
    // An entry of the same name is replaced instead of causing an error.
    const zip_int64_t index
        = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    // A plain file for everyone to read; without a stored mode unzip picks its own.
    return zip_file_set_external_attributes(
               archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFREG | 0644) << 16)
        == 0;
}

/// Adds `data` under `name`; the archive keeps the bytes until it is closed.
bool addBuffer(zip_t* archive, const QString& name, std::vector<std::unique_ptr<QByteArray>>& kept, QByteArray data)
{
    // libzip gets a pointer to these bytes and, with the last argument 0, does not free them. Each
    // array has its own heap object, so it stays where it is when the vector grows.
    kept.push_back(std::make_unique<QByteArray>(std::move(data)));
    return addSource(
        archive, name, zip_source_buffer(archive, kept.back()->constData(), zip_uint64_t(kept.back()->size()), 0));
}

bool addFile(zip_t* archive, const QString& name, const QString& path)
{
    // Start 0 and length -1 take the whole file.
    return addSource(archive, name, zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1));
}

} // namespace

QString ZRExportDATEV::defaultGeneratingSystem()
{
    const QString site
        = QSettings().value(QStringLiteral("ProductWebSite"), QStringLiteral("https://quorvel.example")).toString();
    const QString host = QUrl(site).host();
    // A setting without a scheme, such as a bare host name, parses as a path and has no host; the
    // text is then used as it stands.
    return host.isEmpty() ? site : host;
}

QDomElement ZRExportDATEV::legderElementFromDoc(QDomDocument& xml, const DocumentSchema& document,
    const Decimal& amount, const std::optional<Decimal>& rate, const std::optional<QString>& invoiceId)
{
    const bool credit = isCredit(document);
    QDomElement entry = xml.createElement(
        credit ? QStringLiteral("accountsReceivableLedger") : QStringLiteral("accountsPayableLedger"));
    entry.appendChild(textElement(xml, QStringLiteral("date"), cDate(document.date(), QStringLiteral("yyyy-MM-dd"))));
    entry.appendChild(textElement(xml, QStringLiteral("amount"), cents(amount)));
    // A rate of zero is still written; only a missing rate leaves the tax element out.
    if (rate)
        entry.appendChild(textElement(xml, QStringLiteral("tax"), cents(*rate)));
    entry.appendChild(textElement(xml, QStringLiteral("currencyCode"), ledgerCurrency(document)));
    // The element is always present. An id longer than 12 is cut, so "RE-2024-000123" becomes
    // "RE-2024-0001", while the consolidate element carries the id as it was passed in.
    entry.appendChild(textElement(xml, QStringLiteral("invoiceId"),
        invoiceId ? zrLeftCodePoints(*invoiceId, kInvoiceIdLength) : QStringLiteral("Unbekannt")));
    // An IBAN that does not have the expected shape is left out, and the entry is written without
    // it.
    if (const std::optional<QString> iban = ledgerIban(document.iban()))
        entry.appendChild(textElement(xml, QStringLiteral("iban"), *iban));
    if (const QString name = qvContactTitle(document); !name.isEmpty())
        entry.appendChild(textElement(xml, credit ? QStringLiteral("customerName") : QStringLiteral("supplierName"),
            zrLeftCodePoints(name, kNameLength)));
    return entry;
}

ZRDatevResult ZRExportDATEV::exportDATEVForPositions(const QList<DocumentSchema*>& documents,
    const QString& archivePath, const QString& generatingSystem, const QDateTime& now)
{
    ZRDatevResult result;
    std::optional<QDomDocument> index = loadTemplate(QStringLiteral("DATEV-Docs-Template"));
    ZIM_ASSERT(index);
    if (!index)
        return result;
    QDomElement root = index->documentElement();
    root.setAttribute(QStringLiteral("generatingSystem"), generatingSystem);
    QDomElement header = index->createElement(QStringLiteral("header"));
    header.appendChild(
        textElement(*index, QStringLiteral("date"), cDate(now, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))));
    root.appendChild(header);
    QDomElement content = index->createElement(QStringLiteral("content"));
    root.appendChild(content);

    int error = 0;
    // With ZIP_TRUNCATE an existing file at this path counts as empty, so none of its old entries
    // carry over. A failed open yields no handle to ask, hence the separate error number.
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        log().warn(QStringLiteral("#export Cannot create the DATEV archive (libzip error %1)").arg(error));
        return result;
    }
    // Holds the XML bytes for the archive and must outlive zip_close or zip_discard; each return
    // below comes after one of them.
    std::vector<std::unique_ptr<QByteArray>> kept;
    bool complete = true;
    for (const DocumentSchema* document : documents) {
        const std::optional<QString> pdf = exportableFile(*document);
        if (!pdf) {
            log().info(QStringLiteral("Skip export of %1").arg(document->uid()));
            result.skippedUids.append(document->uid());
            continue;
        }
        const std::optional<QByteArray> ledger = ledgerFile(*document, generatingSystem);
        if (!ledger) {
            result.skippedUids.append(document->uid());
            continue;
        }
        const QString id = qvUUID().left(kIdLength);
        // After the first failure the short circuit makes no further calls on the archive, so
        // zip_strerror below still reports that failure. The loop itself runs on, so the exported
        // count means something only together with written.
        complete = complete && addFile(archive, id + QStringLiteral(".pdf"), *pdf)
            && addBuffer(archive, id + QStringLiteral(".xml"), kept, *ledger);
        content.appendChild(indexEntry(*index, *document, id));
        ++result.exported;
    }
    // The index goes in even when every document was skipped, so the archive is never without an
    // entry.
    complete = complete && addBuffer(archive, QStringLiteral("document.xml"), kept, index->toByteArray(4));
    if (!complete) {
        log().warn(QStringLiteral("#export Cannot add to the DATEV archive: %1")
                       .arg(QString::fromUtf8(zip_strerror(archive))));
        // Frees the handle and drops the pending entries without writing them.
        zip_discard(archive);
        return result;
    }
    if (zip_close(archive) != 0) {
        log().warn(
            QStringLiteral("#export Cannot write the DATEV archive: %1").arg(QString::fromUtf8(zip_strerror(archive))));
        // A failed zip_close leaves the archive open, which is why its error text can still be
        // read and why it has to be discarded. After a successful close the handle must not be
        // used again.
        zip_discard(archive);
        return result;
    }
    // Set only once the close has succeeded, since that is when the file is really written;
    // callers should test this and not the counts.
    result.written = true;
    log().info(QStringLiteral("#export DATEV archive: %1 documents, %2 skipped")
                   .arg(result.exported)
                   .arg(result.skippedUids.size()));
    return result;
}
