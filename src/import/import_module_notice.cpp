// The notice of a finished batch: its one document, or the number of documents it brought.
#include "import/import_module.h"

#include "foundation/log.h"
#include "import/import_session.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/document_assets.h"
#include "model/document_values.h"
#include "model/library_environment.h"
#include "model/schema.h"
#include "pdf/page_bitmap.h"
#include "pdf/render_hazards.h"
#include "zimkit/count_text.h"
#include "zimkit/string.h"
#include "zimkit/user_notification.h"

#include <poppler-qt6.h>

namespace {

/// The format (already in the user's language) with each "%@" replaced by the next argument.
QString formatted(const QString& format, const QStringList& arguments)
{
    // The search resumes behind each inserted argument, so a "%@" inside a document title stays as
    // text. With "%@: %@" and the arguments "3 May" and "9 EUR", the first goes in at 0, the
    // search restarts at 5, finds the second mark at 7 and gives "3 May: 9 EUR".
    QString text = format;
    qsizetype from = 0;
    for (const QString& argument : arguments) {
        const qsizetype at = text.indexOf(QLatin1String("%@"), from);
        if (at < 0)
            break;
        text.replace(at, 2, argument);
        from = at + argument.size();
    }
    return text;
}

/// The first page of the PDF, small, on white; null when it cannot be drawn, and for a PDF that
/// could hold poppler (and with it the main thread, which asks) for long.
QImage firstPageImage(const QByteArray& pdf)
{
    if (!smartCheapToRender(pdf)) {
        log().info(QStringLiteral("#import The batch notice shows no page: the PDF is costly to draw"));
        return {};
    }
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document || document->isLocked() || document->numPages() < 1)
        return {};
    const auto image = smartImage(*document, 0, 36);
    // The result is a variant; whatever it holds instead of an image ends as a null image, the
    // same answer as for a costly PDF.
    if (const QImage* drawn = std::get_if<QImage>(&image))
        return *drawn;
    return {};
}

} // namespace

// Without an open library context the notice comes back as constructed, with no title set.
ZimUserNotification ZRImportModule::batchNotification(const ZRImportSession& session) const
{
    ZimUserNotification notice;
    ObjectContext* moc = m_library ? m_library->moc() : nullptr;
    if (!moc)
        return notice;
    DocumentSchema* document = nullptr;
    // One document is enough, as the number shown comes from the session and not from this fetch.
    // An earlier document that isDuplicate dated with this batch matches as well.
    const auto found = qvFetch(moc, DocumentSchema::schemaEntityName(), [&](FetchRequest& request) {
        request.predicate = Predicate::equal(QStringLiteral("importGroupDate"), session.date());
        request.fetchLimit = 1;
    });
    if (found && !found->isEmpty())
        document = dynamic_cast<DocumentSchema*>(found->front());
    SourceSchema* source = nullptr;
    if (session.sourceID)
        source = dynamic_cast<SourceSchema*>(moc->existingObject(*session.sourceID));

    // A batch of one gets its document's title, date and amount. Zero, several, or one whose
    // document was not found falls back to the counted title.
    if (session.importCount() != 1 || !document) {
        notice.title = lcCount(
            QStringLiteral("%@ receipt imported"), QStringLiteral("%@ receipts imported"), session.importCount());
    } else {
        const ZRValueContext context = zrValueContext(moc);
        notice.title = document->title();
        // A missing date or amount becomes empty text, so the other one keeps its own mark.
        notice.subtitle = formatted(lc(QStringLiteral("%@: %@")),
            { dateString(*document, context).value_or(QString()),
                documentMoney(*document).grossWithCurrencyString(context).value_or(QString()) });
    }
    if (document && !document->uid().isEmpty())
        notice.userInfo.insert(QStringLiteral("uid"), document->uid());
    if (source)
        notice.informativeText = formatted(lc(QStringLiteral("From tracker: %@")), { source->title() });
    notice.defaultSound = true;
    if (document)
        if (const std::optional<QByteArray> pdf = qvAssetData(*document))
            notice.contentImage = firstPageImage(*pdf);
    return notice;
}

// The headings count every entry while the details list at most ten of each kind, failures first:
// 12 failures and 3 duplicates give two headings, with 12 and 3, over 13 details. With neither
// there is no alert.
void ZRImportModule::showBatchSummary(const ZRImportSession& session)
{
    const QStringList errors = session.errorMessages();
    const QStringList duplicates = session.duplicateMessages();
    QStringList message;
    QStringList details = errors.mid(0, 10);
    if (!errors.isEmpty())
        message.append(lcCount(QStringLiteral("%@ entry failed to import."),
            QStringLiteral("%@ entries failed to import."), errors.size()));
    if (!duplicates.isEmpty()) {
        message.append(lcCount(QStringLiteral("%@ document was already in the library."),
            QStringLiteral("%@ documents were already in the library."), duplicates.size()));
        details += duplicates.mid(0, 10);
    }
    if (!message.isEmpty())
        m_prompts.alert(message.join(QLatin1Char('\n')), details.join(QLatin1Char('\n')));
}

// The notice is built and logged even without a notification center; it is then just not
// delivered.
void ZRImportModule::postBatchNotification(const ZRImportSession& session)
{
    const ZimUserNotification notice = batchNotification(session);
    log().info(QStringLiteral("#import Batch notice: %1 document(s)").arg(session.importCount()));
    if (m_notifications)
        m_notifications->deliver(notice);
}
