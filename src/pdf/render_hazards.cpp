#include "pdf/render_hazards.h"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <memory>

namespace {

struct ExpansionBound : std::exception {
    const char* what() const noexcept override { return "content expands past its bound"; }
};

// Counts what a stream expands to and stops the expansion once it passes the bound: qpdf gives up
// the stream when a write throws, so the rest is never inflated.
class BoundedCount : public Pipeline {
public:
    explicit BoundedCount(qint64 bound)
        : Pipeline("bounded count", nullptr)
        , m_bound(bound)
    {
    }
    void write(unsigned char const*, size_t length) override
    {
        m_count += qint64(length);
        if (m_count > m_bound) {
            m_exceeded = true;
            throw ExpansionBound();
        }
    }
    void finish() override { }
    qint64 count() const { return m_count; }
    bool exceeded() const { return m_exceeded; }

private:
    qint64 m_bound;
    qint64 m_count = 0;
    bool m_exceeded = false;
};

// What the stream expands to, counted up to `bound` (past it: more than `bound`).
qint64 expandedSize(QPDFObjectHandle stream, qint64 bound)
{
    BoundedCount counter(bound);
    try {
        stream.pipeStreamData(&counter, 0, qpdf_dl_all, true, false);
    } catch (const std::exception&) {
        // Stopped at the bound, or damaged data: what was counted stands.
    }
    return counter.exceeded() ? bound + 1 : counter.count();
}

// Where the walk stops: past one of these the PDF is refused, or (with the in-process bounds) it
// is known to be costly without expanding the rest.
struct Limits {
    qint64 imagePixels;
    qint64 streamBytes;
    qint64 contentBytes;
};

constexpr Limits kRefused { smartMaximumImagePixels, smartMaximumStreamBytes, smartMaximumContentBytes };
constexpr Limits kCheap { smartInProcessImagePixels, smartInProcessPageContentBytes, smartInProcessContentBytes };

QString tooLarge(qint64 page, bool oneStream, const Limits& limits)
{
    if (oneStream)
        return QStringLiteral("the content of page %1 expands to more than %2 MiB")
            .arg(page)
            .arg(limits.streamBytes >> 20);
    return QStringLiteral("the content of pages 1 to %1 expands to more than %2 MiB")
        .arg(page)
        .arg(limits.contentBytes >> 20);
}

SmartRenderCheck walk(const QByteArray& pdf, const Limits& limits)
{
    SmartRenderCheck check;
    SmartRenderCost& cost = check.cost;
    QPDF qpdf;
    qpdf.setSuppressWarnings(true);
    std::vector<QPDFPageObjectHelper> pages;
    try {
        auto* buffer = new Buffer(size_t(pdf.size()));
        if (!pdf.isEmpty())
            std::memcpy(buffer->getBuffer(), pdf.constData(), size_t(pdf.size()));
        qpdf.processInputSource(std::make_shared<BufferInputSource>("document", buffer, true));
        pages = QPDFPageDocumentHelper(qpdf).getAllPages();
    } catch (const std::exception&) {
        cost.complete = false;
        return check;
    }
    // A stream that many pages share is expanded once and counted for each page that draws it.
    std::map<QPDFObjGen, qint64> expanded;
    qint64 total = 0;
    qint64 number = 0;
    for (QPDFPageObjectHelper& page : pages) {
        ++number;
        cost.pages = number;
        std::optional<QString> hazard;
        qint64 pageContent = 0;
        try {
            page.forEachImage(true, [&](QPDFObjectHandle& image, QPDFObjectHandle&, std::string const&) {
                if (hazard || !image.isStream())
                    return;
                QPDFObjectHandle dictionary = image.getDict();
                QPDFObjectHandle width = dictionary.getKey("/Width");
                QPDFObjectHandle height = dictionary.getKey("/Height");
                const double w = width.isNumber() ? width.getNumericValue() : 0;
                const double h = height.isNumber() ? height.getNumericValue() : 0;
                if (w > 0 && h > 0)
                    cost.largestImagePixels
                        = std::max(cost.largestImagePixels, qint64(std::min(w * h, double(limits.imagePixels) + 1)));
                if (w * h > double(limits.imagePixels))
                    hazard = QStringLiteral("page %1 draws an image of %2 × %3 pixels")
                                 .arg(number)
                                 .arg(qint64(w))
                                 .arg(qint64(h));
            });
            if (hazard) {
                check.hazard = hazard;
                return check;
            }
            // The page's own content streams, then those of the forms it draws.
            std::vector<QPDFObjectHandle> streams = page.getPageContents();
            page.forEachFormXObject(true, [&](QPDFObjectHandle& form, QPDFObjectHandle&, std::string const&) {
                if (form.isStream())
                    streams.push_back(form);
            });
            for (QPDFObjectHandle& stream : streams) {
                if (!stream.isStream())
                    continue;
                const auto known = expanded.find(stream.getObjGen());
                const qint64 size = known != expanded.end() ? known->second : expandedSize(stream, limits.streamBytes);
                if (known == expanded.end() && stream.getObjGen().isIndirect())
                    expanded.emplace(stream.getObjGen(), size);
                if (size > limits.streamBytes) {
                    check.hazard = tooLarge(number, true, limits);
                    return check;
                }
                total += size;
                pageContent += size;
                cost.contentBytes = total;
                cost.largestPageContentBytes = std::max(cost.largestPageContentBytes, pageContent);
                if (total > limits.contentBytes) {
                    check.hazard = tooLarge(number, false, limits);
                    return check;
                }
            }
        } catch (const std::exception&) {
            // A page qpdf cannot walk is left to the readers, which skip what they cannot read.
            cost.complete = false;
            continue;
        }
    }
    return check;
}

} // namespace

SmartRenderCheck smartRenderCheck(const QByteArray& pdf) { return walk(pdf, kRefused); }

std::optional<QString> smartRenderHazard(const QByteArray& pdf) { return smartRenderCheck(pdf).hazard; }

bool smartCheapToRender(const QByteArray& pdf)
{
    // Past an in-process bound the walk stops: what is costly is not expanded any further.
    const SmartRenderCheck check = walk(pdf, kCheap);
    return !check.hazard && !smartRenderNeedsWorker(check.cost);
}

bool smartRenderNeedsWorker(const SmartRenderCost& cost)
{
    return !cost.complete || cost.largestPageContentBytes > smartInProcessPageContentBytes
        || cost.contentBytes > smartInProcessContentBytes || cost.largestImagePixels > smartInProcessImagePixels
        || cost.pages > smartInProcessPages;
}
