/*
 * Table-driven tests of the rules behind a document list's menu items, of the step to the next
 * unconfirmed row, and of the source URLs that may be opened. The fixture tests build documents
 * through make() and hand plain lists of them to the functions, so no list model takes part. What
 * the rules need to know about the surroundings, such as whether a path is a file, comes in
 * through a facts struct that the test fills itself.
 */
#include "browse_fixture.h"

#include "browse/document_list_actions.h"

#include <gtest/gtest.h>

namespace {

class DocumentActionValidationTest : public BrowseTest {
protected:
    // The date is the same for all documents, so the expectations differ through the flags passed
    // here and the fields a test sets afterwards, such as the payment date, doctype or source URL.
    DocumentSchema* make(const QString& uid, bool archived, bool confirmed = false)
    {
        DocumentSchema* d = document(uid, at(2024, 1, 1));
        d->setArchived(archived);
        d->setConfirmed(confirmed);
        return d;
    }
};

// In a mixed selection one fitting row is enough: doTrash shows for open plus trashed, and
// doConfirm is enabled for confirmed plus open. When no row fits, doTrash is hidden but stays
// enabled, while doConfirm is disabled. An empty list hides the trash items tried with it and
// leaves doNewEntry enabled.
TEST_F(DocumentActionValidationTest, ItemsAreEnabledAndShownForTheActingDocuments)
{
    DocumentSchema* open = make(QStringLiteral("open"), false);
    DocumentSchema* trashed = make(QStringLiteral("trashed"), true);
    DocumentSchema* trashedToo = make(QStringLiteral("trashed2"), true, true);
    DocumentSchema* confirmed = make(QStringLiteral("confirmed"), false, true);
    DocumentSchema* paid = make(QStringLiteral("paid"), false);
    paid->setPaymentDate(at(2024, 1, 5));
    // Neither paid nor confirmed, so its doctype is what disables doConfirmAndPaid and
    // doMenuPaidToday for it.
    DocumentSchema* typed = make(QStringLiteral("typed"), false);
    typed->setDoctype(QStringLiteral("d0c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5"));
    DocumentSchema* linked = make(QStringLiteral("linked"), false);
    linked->setUrlString(QStringLiteral("https://example.com/invoice"));
    // The URL's path is /inbox/scan.pdf, which the isFile function below accepts. The web URL of
    // linked yields no file, so linked alone leaves the source file items disabled.
    DocumentSchema* fromFile = make(QStringLiteral("fromFile"), false);
    fromFile->setUrlString(QStringLiteral("file:///inbox/scan.pdf"));

    using Rows = QList<DocumentSchema*>;
    // An empty optional expects a result without any word on visibility, which is not the same as
    // false.
    const std::optional<bool> unchanged;
    const struct {
        const char* action;
        Rows rows;
        bool showPayment;
        bool enabled;
        std::optional<bool> visible;
    } cases[] = {
        { "doTrash", { open, trashed }, false, true, true },
        { "doTrashRestore", { open, trashed }, false, true, true },
        { "doTrashDeletePermanently", { open, trashed }, false, true, true },
        { "doTrash", { trashed, trashedToo }, false, true, false },
        { "doTrashRestore", { trashed, trashedToo }, false, true, true },
        { "doTrash", {}, false, true, false },
        { "doTrashRestore", {}, false, true, false },
        { "doTrashRestore", { open }, false, true, false },
        { "doConfirmAndPaid", { open }, false, false, false },
        { "doConfirmAndPaid", { open }, true, true, true },
        { "doConfirmAndPaid", { confirmed }, true, false, true },
        { "doConfirmAndPaid", { typed }, true, false, true },
        { "doConfirm", { confirmed, open }, false, true, unchanged },
        { "doConfirm", { confirmed }, false, false, unchanged },
        { "doUnconfirm", { open }, false, false, unchanged },
        { "doUnconfirm", { open, confirmed }, false, true, unchanged },
        { "doMenuPaid", { paid, open }, false, true, unchanged },
        { "doMenuPaidToday", { paid, typed }, false, false, unchanged },
        { "doMenuOpenOriginalSourceURL", { open }, false, false, false },
        { "doMenuOpenOriginalSourceURL", { open, linked }, false, true, true },
        { "doMenuOpenOriginalSourceFiles", { linked, fromFile }, false, true, unchanged },
        { "doMenuShowOriginalSourceFiles", { linked }, false, false, unchanged },
        { "doMenuOpenFiles", { open }, false, false, unchanged },
        { "doFlag", {}, false, false, unchanged },
        { "copy", { open }, false, true, unchanged },
        { "doDuplicateEntry", {}, false, false, unchanged },
        { "doMenuCredit", {}, false, true, unchanged },
        { "doPrintFormattedDuplex", {}, false, true, unchanged },
        { "doNewEntry", {}, false, true, unchanged },
        { "doShare", { open }, false, false, unchanged },
        { "doShowDashboard", { open }, false, false, unchanged },
    };
    for (const auto& c : cases) {
        ZRDocumentActionFacts facts;
        facts.showPayment = c.showPayment;
        // Facts not set here keep their defaults; with those, doShare and doShowDashboard are
        // expected disabled even though a document is given.
        facts.canAdd = true;
        // Only the file of the "file:" source exists.
        facts.isFile = [](const QString& path) { return path == QLatin1String("/inbox/scan.pdf"); };
        const auto state = zrValidateDocumentAction(QString::fromLatin1(c.action), c.rows, facts);
        // Must be fatal, as the next lines dereference the result.
        ASSERT_TRUE(state) << c.action;
        EXPECT_EQ(state->enabled, c.enabled) << c.action << " with " << c.rows.size() << " rows";
        EXPECT_EQ(state->visible, c.visible) << c.action << " with " << c.rows.size() << " rows";
    }
    // The sort items and everything else are left to the list itself.
    EXPECT_FALSE(zrValidateDocumentAction(QStringLiteral("doSortByDate"), { open }, {}));
}

// In "cucu" from row 1 the next u below is row 3. In "ucuc" from row 2 there is just a c below, so
// the search starts over at the top and finds row 0. A last selected row of -1 means none, and the
// search begins at row 0.
TEST_F(DocumentActionValidationTest, ConfirmMovesToTheNextUnconfirmedBelowElseFromTheTop)
{
    // The pattern is part of the uid because documents of earlier cases still exist in the same
    // context.
    const auto rows = [&](const QString& confirmedPattern) {
        QList<DocumentSchema*> list;
        for (qsizetype i = 0; i < confirmedPattern.size(); ++i)
            list.append(make(QStringLiteral("r%1%2").arg(confirmedPattern).arg(i), false,
                confirmedPattern.at(i) == QLatin1Char('c')));
        return list;
    };
    const struct {
        const char* pattern; // c: confirmed, u: not
        int lastSelected;
        std::optional<int> next;
    } cases[] = {
        { "cucu", 1, 3 },
        { "ucuc", 2, 0 },
        { "uccc", 3, 0 },
        { "cccc", 1, std::nullopt },
        { "cuuc", -1, 1 },
        { "", -1, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zrNextUnconfirmedRow(rows(QString::fromLatin1(c.pattern)), c.lastSelected), c.next)
            << c.pattern << " from " << c.lastSelected;
}

// The scheme is matched without regard to case and comes back in lower case, and a file URL
// becomes a decoded path, so %20 turns into a space. A web URL without a host is refused like a
// foreign scheme.
TEST(DocumentSourceUrl, OnlyWebAndFileUrlsAreOpened)
{
    const struct {
        const char* url;
        std::optional<ZRSourceTarget::Kind> kind;
        const char* target;
    } cases[] = {
        { "https://example.com/a?b=c", ZRSourceTarget::Kind::web, "https://example.com/a?b=c" },
        { "HTTP://example.com/", ZRSourceTarget::Kind::web, "http://example.com/" },
        { "file:///home/me/scan%20one.pdf", ZRSourceTarget::Kind::file, "/home/me/scan one.pdf" },
        { "javascript:alert(1)", std::nullopt, "" },
        { "smb://server/share/file.pdf", std::nullopt, "" },
        { "https:///nohost", std::nullopt, "" },
        { "not a url", std::nullopt, "" },
        { "", std::nullopt, "" },
    };
    for (const auto& c : cases) {
        const auto target = zrSourceTargetForUrlString(QString::fromLatin1(c.url));
        // Once both sides agree on having a value, a present target also means that c.kind can be
        // dereferenced.
        ASSERT_EQ(target.has_value(), c.kind.has_value()) << c.url;
        if (target) {
            EXPECT_EQ(target->kind, *c.kind) << c.url;
            EXPECT_EQ(target->target, QString::fromLatin1(c.target)) << c.url;
        }
    }
}

} // namespace
