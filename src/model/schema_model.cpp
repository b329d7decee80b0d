/*
 * Builds the one description of the store that the program's records share: which entities exist,
 * what kinds of attribute they hold, which indexes serve the queries and which steps bring an
 * older store up to date. Every entity after the first names BaseSchema as its parent and gets a
 * factory for its C++ class. Entities are registered first and migrations last, inside an
 * initialiser that runs on the first call; later calls return the same read-only model. Attribute
 * names such as sFinancialYearDay are also the keys that record code passes to setValue, so the
 * two must change together.
 */
#include "model/schema.h"

#include "model/settings_schema.h"
#include "store/sqlite_connection.h"

namespace {

// Gives a nested brace list a concrete element type. Without it, the type of the auto variable
// documentAttributes could not be deduced from such a list. The result is a vector that can still
// be changed before it is registered.
std::vector<AttributeDescription> attributes(std::initializer_list<AttributeDescription> list) { return list; }

} // namespace

// Hands out shared ownership of the model, so a caller may keep it as long as it likes. The const
// in the pointer type stops a caller from changing entities or indexes that others are reading.
std::shared_ptr<const StoreModel> quorvelStoreModel()
{
    // A function-local static is initialised once, on the first call, and the language makes
    // concurrent first callers wait for it. The lambda lets the model be filled while it is still
    // mutable; it becomes const when the result is stored.
    static const std::shared_ptr<const StoreModel> model = [] {
        auto m = std::make_shared<StoreModel>();
        // The attributes common to all records are declared once here. This is the only entity
        // without a parent name and without a factory, and the only one registered with the extra
        // true. The other entities name it as their parent, so their indexes can use names such as
        // title or deleted_ without listing them again.
        m->addEntity(QStringLiteral("BaseSchema"),
            attributes({ { QStringLiteral("archived"), AttributeKind::Flag },
                { QStringLiteral("dateCreated"), AttributeKind::Date },
                { QStringLiteral("dateUpdated"), AttributeKind::Date },
                { QStringLiteral("deleted_"), AttributeKind::Flag }, { QStringLiteral("name"), AttributeKind::Text },
                { QStringLiteral("notes"), AttributeKind::Text },
                { QStringLiteral("syncHistory_"), AttributeKind::Data },
                { QStringLiteral("syncTime_"), AttributeKind::Int64 }, { QStringLiteral("title"), AttributeKind::Text },
                { QStringLiteral("type"), AttributeKind::Text }, { QStringLiteral("uid"), AttributeKind::Text } }),
            QString(), true);
        // Kept in a variable because the loop below sets storage flags on single attributes before
        // registration. Amounts use Decimal rather than Double, since a binary double cannot hold
        // a fraction such as 0.10 exactly.
        auto documentAttributes = attributes({ { QStringLiteral("amount"), AttributeKind::Decimal },
            { QStringLiteral("asset"), AttributeKind::Text }, { QStringLiteral("assetOriginal"), AttributeKind::Text },
            { QStringLiteral("busy"), AttributeKind::Flag }, { QStringLiteral("category"), AttributeKind::Text },
            { QStringLiteral("confirmed"), AttributeKind::Flag }, { QStringLiteral("contact"), AttributeKind::Text },
            { QStringLiteral("content"), AttributeKind::Text }, { QStringLiteral("credit"), AttributeKind::Flag },
            { QStringLiteral("currencyCode"), AttributeKind::Text }, { QStringLiteral("date"), AttributeKind::Date },
            { QStringLiteral("doctype"), AttributeKind::Text }, { QStringLiteral("errorMessage"), AttributeKind::Text },
            { QStringLiteral("exchangeRate"), AttributeKind::Decimal },
            { QStringLiteral("exchangeRateDate"), AttributeKind::Date },
            { QStringLiteral("gross"), AttributeKind::Decimal }, { QStringLiteral("iban"), AttributeKind::Text },
            { QStringLiteral("importGroupDate"), AttributeKind::Date },
            { QStringLiteral("metaData"), AttributeKind::Text }, { QStringLiteral("ocr"), AttributeKind::Flag },
            { QStringLiteral("paymentDate"), AttributeKind::Date },
            { QStringLiteral("reference"), AttributeKind::Text }, { QStringLiteral("star"), AttributeKind::Flag },
            { QStringLiteral("statusCode"), AttributeKind::Int32 },
            { QStringLiteral("statusMessage"), AttributeKind::Text },
            { QStringLiteral("tagsJson"), AttributeKind::Data }, { QStringLiteral("tax"), AttributeKind::Decimal },
            { QStringLiteral("taxDetailsJson"), AttributeKind::Data },
            { QStringLiteral("urlString"), AttributeKind::Text } });
        // Both flags are assigned for each attribute from its name, so a name that matches nothing
        // ends up with false for both. The attribute contact gets separate = false and indexed =
        // true, content gets the reverse, and date gets false twice. Whoever renames one of these
        // attributes must change the comparison too, or its flag is silently lost.
        for (AttributeDescription& a : documentAttributes) {
            // The content is long; lists and counts never need it.
            a.separate = a.name == QLatin1String("content");
            // The date's index is the covering index below, which starts with it: a list by date
            // then tests the amounts and the deletion from the index before it reads a row.
            a.indexed = a.name == QLatin1String("contact") || a.name == QLatin1String("category")
                || a.name == QLatin1String("importGroupDate");
        }
        const QString base = QStringLiteral("BaseSchema");
        // Registered after the loop so that the flags go in with the attributes. The index lists
        // below mix own and inherited attributes: deleted_, notes, title and name come from
        // BaseSchema, the rest from the list above. The returned reference is finished with before
        // the next addEntity call, so nothing here depends on it staying valid while entities are
        // added.
        EntityDescription& document = m->addEntity(QStringLiteral("DocumentSchema"), documentAttributes, base);
        document.factory = [] { return new DocumentSchema(); };
        // The list and the sidebar count and sum by a date range over live documents.
        document.coveringIndexes = { { QStringLiteral("date"), QStringLiteral("deleted_"), QStringLiteral("gross"),
            QStringLiteral("amount"), QStringLiteral("tax") } };
        // The search finds free text in these through one full-text index.
        document.textIndex = { QStringLiteral("content"), QStringLiteral("notes"), QStringLiteral("title"),
            QStringLiteral("name"), QStringLiteral("currencyCode") };
        // The search and the sidebar ask which documents carry one of some tags.
        document.flagIndexes = { QStringLiteral("tagsJson") };
        // Contacts, categories, tags and document types are found by title ignoring case and diacritics.
        const QStringList title { QStringLiteral("title") };
        EntityDescription& contact = m->addEntity(
            QStringLiteral("ContactSchema"), attributes({ { QStringLiteral("iban"), AttributeKind::Text } }), base);
        contact.factory = [] { return new ContactSchema(); };
        contact.foldedIndexes = title;
        // A word of the search also finds the documents of the contacts, categories and tags
        // whose title holds it: one query of a small full-text index each.
        contact.textIndex = title;
        // An empty list is enough, because a category consists of the BaseSchema attributes alone,
        // and both of its indexes cover the inherited title. Contacts, categories and tags carry
        // the same pair of indexes; without its text index, one of them would have nothing for a
        // search word to query.
        EntityDescription& category = m->addEntity(QStringLiteral("CategorySchema"), {}, base);
        category.factory = [] { return new CategorySchema(); };
        category.foldedIndexes = title;
        category.textIndex = title;
        EntityDescription& tag = m->addEntity(QStringLiteral("TagSchema"), {}, base);
        tag.factory = [] { return new TagSchema(); };
        tag.foldedIndexes = title;
        tag.textIndex = title;
        // A document type is found by its folded title like the three entities before it, but gets
        // no text index, as the word search covers contacts, categories and tags. Its mode is Text
        // while the mode of SourceSchema is Int32: one attribute name may have different kinds in
        // different entities.
        EntityDescription& doctype = m->addEntity(QStringLiteral("DocumentTypeSchema"),
            attributes({ { QStringLiteral("mode"), AttributeKind::Text } }), base);
        doctype.factory = [] { return new DocumentTypeSchema(); };
        doctype.foldedIndexes = title;
        // No index is set for sources, so the reference from addEntity is needed just once and the
        // factory is assigned through it directly. The two settings entities below use the same
        // form.
        m->addEntity(QStringLiteral("SourceSchema"),
             attributes({ { QStringLiteral("active"), AttributeKind::Flag },
                 { QStringLiteral("deleteAfterImport"), AttributeKind::Flag },
                 { QStringLiteral("did"), AttributeKind::Text }, { QStringLiteral("folderPath"), AttributeKind::Text },
                 { QStringLiteral("mode"), AttributeKind::Int32 },
                 { QStringLiteral("pattern"), AttributeKind::Text } }),
             base)
            .factory
            = [] { return new SourceSchema(); };
        // The kinds have to agree with the accessors of SettingsSchema. The four Int16 attributes
        // are written through storeShort, which limits a value to the range -32768 to 32767. The
        // attribute sTaxRatesJson is Data because it holds the UTF-8 bytes of a JSON object.
        m->addEntity(QStringLiteral("SettingsSchema"),
             attributes({ { QStringLiteral("sCurrency"), AttributeKind::Text },
                 { QStringLiteral("sDidMigrateFromPlist"), AttributeKind::Flag },
                 { QStringLiteral("sFeatureCurrency"), AttributeKind::Flag },
                 { QStringLiteral("sFeatureDateFormatMDY"), AttributeKind::Flag },
                 { QStringLiteral("sFeaturePages"), AttributeKind::Int16 },
                 { QStringLiteral("sFeaturePlainNumbers"), AttributeKind::Flag },
                 { QStringLiteral("sFinancialYearDay"), AttributeKind::Int16 },
                 { QStringLiteral("sFinancialYearMonth"), AttributeKind::Int16 },
                 { QStringLiteral("sImportDateRecent"), AttributeKind::Double },
                 { QStringLiteral("sJournalViewPerYear"), AttributeKind::Int16 },
                 { QStringLiteral("sPaymentDateSignificant"), AttributeKind::Flag },
                 { QStringLiteral("sReferenceCounter"), AttributeKind::Int64 },
                 { QStringLiteral("sSepaDebitorBIC"), AttributeKind::Text },
                 { QStringLiteral("sSepaDebitorIBAN"), AttributeKind::Text },
                 { QStringLiteral("sSepaDebitorName"), AttributeKind::Text },
                 { QStringLiteral("sShowBank"), AttributeKind::Flag },
                 { QStringLiteral("sShowCategory"), AttributeKind::Flag },
                 { QStringLiteral("sShowContact"), AttributeKind::Flag },
                 { QStringLiteral("sShowNotes"), AttributeKind::Flag },
                 { QStringLiteral("sShowPayment"), AttributeKind::Flag },
                 { QStringLiteral("sShowReference"), AttributeKind::Flag },
                 { QStringLiteral("sShowTag"), AttributeKind::Flag },
                 { QStringLiteral("sShowTax"), AttributeKind::Flag },
                 { QStringLiteral("sShowTitle"), AttributeKind::Flag },
                 { QStringLiteral("sTaxRatesJson"), AttributeKind::Data },
                 { QStringLiteral("sTemplateBankReason"), AttributeKind::Text },
                 { QStringLiteral("sTemplateExport"), AttributeKind::Text },
                 { QStringLiteral("sTemplatePDFBottomLeft"), AttributeKind::Text },
                 { QStringLiteral("sTemplatePDFBottomRight"), AttributeKind::Text },
                 { QStringLiteral("sTemplatePDFTopLeft"), AttributeKind::Text },
                 { QStringLiteral("sTemplatePDFTopRight"), AttributeKind::Text },
                 { QStringLiteral("sTemplateReference"), AttributeKind::Text } }),
             base)
            .factory
            = [] { return new SettingsSchema(); };
        // These values belong to one device: the record's uid is the device id, whereas
        // SettingsSchema uses one fixed uid. The two column attributes are Text that may hold
        // hand-edited JSON, which LocalSchema reads leniently. The attribute lExportXLSGrouped is
        // Int16 rather than Flag because it has three values.
        m->addEntity(QStringLiteral("LocalSchema"),
             attributes({ { QStringLiteral("lDashboardAmountsNet"), AttributeKind::Flag },
                 { QStringLiteral("lExportCSV"), AttributeKind::Flag },
                 { QStringLiteral("lExportColumns"), AttributeKind::Text },
                 { QStringLiteral("lExportDATEV"), AttributeKind::Flag },
                 { QStringLiteral("lExportJSON"), AttributeKind::Flag },
                 { QStringLiteral("lExportOriginal"), AttributeKind::Flag },
                 { QStringLiteral("lExportPDF"), AttributeKind::Flag },
                 { QStringLiteral("lExportPDFDuplex"), AttributeKind::Flag },
                 { QStringLiteral("lExportPDFFormatted"), AttributeKind::Flag },
                 { QStringLiteral("lExportPDFMode"), AttributeKind::Int16 },
                 { QStringLiteral("lExportSign"), AttributeKind::Flag },
                 { QStringLiteral("lExportXLS"), AttributeKind::Flag },
                 { QStringLiteral("lExportXLSGrouped"), AttributeKind::Int16 },
                 { QStringLiteral("lExportZIP"), AttributeKind::Flag },
                 { QStringLiteral("lReportAttach"), AttributeKind::Flag },
                 { QStringLiteral("lReportAttachFormatted"), AttributeKind::Flag },
                 { QStringLiteral("lReportColumns"), AttributeKind::Text },
                 { QStringLiteral("lReportLandscape"), AttributeKind::Flag },
                 { QStringLiteral("lReportSign"), AttributeKind::Flag },
                 { QStringLiteral("lReportSum"), AttributeKind::Flag },
                 { QStringLiteral("lReportTitle"), AttributeKind::Text },
                 { QStringLiteral("lShowArchived"), AttributeKind::Flag },
                 { QStringLiteral("lTemplate"), AttributeKind::Data } }),
             base)
            .factory
            = [] { return new LocalSchema(); };
        // 1 → 2: the workbook's grouping was a flag and is now 0 (one sheet), 1 (by category) or 2
        // (by contact); a stored flag keeps its meaning as 0 or 1, and a value that is neither
        // becomes one sheet.
        m->addMigration([](SqliteConnection& c, StoreError& error) {
            // The cases are tried in order. An integer from 0 to 2 is kept, and the typeof test
            // keeps text out of that range comparison. Anything else is compared as trimmed
            // lower-case text: ' Yes ' gives 1, 'false' gives 0, and the integer 7 becomes '7' and
            // gives 0. The WHERE clause leaves NULL alone, so an unset value stays unset instead
            // of turning into 0.
            return c.exec(QStringLiteral("UPDATE \"LocalSchema\" SET \"lExportXLSGrouped\" = CASE "
                                         "WHEN typeof(\"lExportXLSGrouped\") = 'integer' "
                                         "AND \"lExportXLSGrouped\" BETWEEN 0 AND 2 THEN \"lExportXLSGrouped\" "
                                         "WHEN lower(trim(\"lExportXLSGrouped\")) IN ('1', 'true', 'yes') THEN 1 "
                                         "ELSE 0 END WHERE \"lExportXLSGrouped\" IS NOT NULL"),
                error);
        });
        // 2 → 3: the date's own index gives way to the covering index that starts with the date
        // (SQLite would otherwise keep choosing it for lists by date and read every row's amounts).
        m->addMigration([](SqliteConnection& c, StoreError& error) {
            // IF EXISTS lets the step succeed on a store that has no such index. The step belongs
            // with the loop above that leaves date unindexed: marking date as indexed there would
            // give SQLite both indexes to choose from again.
            return c.exec(QStringLiteral("DROP INDEX IF EXISTS \"DocumentSchema_date\""), error);
        });
        // The steps carry no version number of their own; the order of the addMigration calls is
        // what tells 1 → 2 from 2 → 3. A further step therefore goes after these two, and removing
        // or swapping one would shift the meaning of the rest.
        return m;
    }();
    return model;
}
