/*
 * Runs the script export and import commands on a fixture library and checks their answers.
 * Exports are parsed back from JSON and compared by title, or read as plist text and compared with
 * the file written. Imports are followed into the import queue, where the tests look at the
 * operations that were added. Bad input is expected to come back as an answer that is not ok.
 */
#include "foundation/json_value.h"
#include "import/script_commands.h"
#include "script_library_fixture.h"

#include <QTemporaryDir>

namespace {

// Text that is no JSON object gives an empty object, so later lookups yield empty values instead
// of failing.
JsonObject parsed(const ZRScriptAnswer& answer)
{
    const std::optional<JsonValue> json = JsonValue::parse(QStringView(answer.text));
    return json && json->isObject() ? json->toObject() : JsonObject();
}

// Sorted, so the tests do not depend on the order of the export; expected lists must therefore be
// written in alphabetical order.
QStringList titles(const JsonObject& output)
{
    QStringList list;
    for (const JsonValue& item : output.value(QStringLiteral("items")).toArray())
        list.append(item.toObject().value(QStringLiteral("title")).toString());
    list.sort();
    return list;
}

// The queue holds other kinds of operation too, and the cast keeps only the imports. The pointers
// are borrowed: the queue's operations own them.
std::vector<ZRImportOperation*> dataImports(ImportLibrary& library)
{
    std::vector<ZRImportOperation*> found;
    for (const auto& operation : library.module().importQueue()->operations())
        if (auto* import = dynamic_cast<ZRImportOperation*>(operation.get()))
            found.push_back(import);
    return found;
}

} // namespace

TEST(ScriptCommands, ExportFiltersLiveDocuments)
{
    ScriptLibrary fixture;
    struct Case {
        const char* name;
        QVariantMap options;
        QStringList expected;
    };
    // The moment with an offset, 00:30 on 10 March at +14:00, is 10:30 on 9 March in UTC. A flag
    // set to false is the same as no flag: asking for paid = false gives both documents, not just
    // unpaid ones.
    const Case cases[] = {
        { "no options: live and unarchived", {}, { "early", "live" } },
        { "from a day", { { "from", "2024-03-01" } }, { "live" } },
        { "to a day", { { "to", "2024-02-01" } }, { "early" } },
        { "by payment date", { { "from", "2024-04-01" }, { "dateType", "paymentDate" } }, { "live" } },
        { "from a moment with offset", { { "from", "2024-03-10T00:30:00+14:00" } }, { "live" } },
        { "paid", { { "paid", true } }, { "live" } },
        { "confirmed", { { "confirmed", true } }, { "live" } },
        { "marked", { { "mark", true } }, { "live" } },
        { "false flags filter nothing", { { "paid", false }, { "mark", false } }, { "early", "live" } },
    };
    for (const Case& c : cases) {
        const ZRScriptAnswer answer = zrScriptExport(fixture.library(), {}, c.options);
        ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error.toStdString();
        const JsonObject output = parsed(answer);
        // Only exports of other entities name their type; the document export leaves the key out.
        EXPECT_FALSE(output.contains(QStringLiteral("type"))) << c.name;
        EXPECT_EQ(titles(output), c.expected) << c.name;
    }
}

TEST(ScriptCommands, ExportOfOtherEntities)
{
    ScriptLibrary fixture;
    const JsonObject tags = parsed(zrScriptExport(fixture.library(), QStringLiteral("TagSchema"), {}));
    EXPECT_EQ(tags.value(QStringLiteral("type")).toString(), QStringLiteral("tags"));
    EXPECT_EQ(titles(tags), QStringList({ "gone", "kept" })) << "no filter applies: deleted tags too";

    const JsonObject contacts = parsed(zrScriptExport(fixture.library(), QStringLiteral("ContactSchema"), {}));
    EXPECT_EQ(contacts.value(QStringLiteral("type")).toString(), QStringLiteral("contacts"));
    // The type is named even when there are no items, so it does not depend on the records found.
    EXPECT_TRUE(contacts.value(QStringLiteral("items")).toArray().empty());

    // An unknown schema is answered with an empty list, not an error, with or without a library.
    // The cast gives both list elements the same type, which the loop needs to deduce one.
    for (ZRQuorvelLibrary* library : { fixture.library(), static_cast<ZRQuorvelLibrary*>(nullptr) }) {
        const ZRScriptAnswer unknown = zrScriptExport(library, QStringLiteral("NoSuchSchema"), {});
        ASSERT_TRUE(unknown.ok());
        EXPECT_FALSE(parsed(unknown).contains(QStringLiteral("type")));
        EXPECT_TRUE(parsed(unknown).value(QStringLiteral("items")).toArray().empty());
    }
    EXPECT_TRUE(parsed(zrScriptExport(nullptr, {}, {})).value(QStringLiteral("items")).toArray().empty())
        << "without a library: empty items";
}

TEST(ScriptCommands, ExportErrors)
{
    ScriptLibrary fixture;
    QTemporaryDir folder;
    // Each map holds one option, so its first key can name the failing case. The date 2024-13-40
    // has the right form but no such month or day, and the last path lies in a folder that was not
    // created.
    const QVariantMap cases[] = {
        { { "dateType", "title" } },
        { { "dateType", "noSuchAttribute" } },
        { { "from", "yesterday" } },
        { { "to", "2024-13-40" } },
        { { "file", "relative/out.json" } },
        { { "file", folder.filePath(QStringLiteral("missing/out.json")) } },
    };
    for (const QVariantMap& options : cases) {
        const ZRScriptAnswer answer = zrScriptExport(fixture.library(), {}, options);
        EXPECT_FALSE(answer.ok()) << options.firstKey().toStdString();
        // A failed export gives no text at all, even when only writing the file went wrong.
        EXPECT_TRUE(answer.text.isEmpty());
    }
}

TEST(ScriptCommands, PlistExportAlsoWritesTheFile)
{
    ScriptLibrary fixture;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("out.plist"));
    // The target is passed as a file URL here, and the mark filter has to work for plist as it
    // does for JSON.
    const ZRScriptAnswer answer = zrScriptExport(fixture.library(), {},
        { { "format", "plist" }, { "file", QUrl::fromLocalFile(file).toString() }, { "mark", true } });
    ASSERT_TRUE(answer.ok()) << answer.error.toStdString();
    EXPECT_TRUE(answer.text.startsWith(QStringLiteral("<?xml")));
    EXPECT_TRUE(answer.text.contains(QStringLiteral("<string>live</string>")));
    EXPECT_FALSE(answer.text.contains(QStringLiteral("<string>early</string>")));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file must hold the same bytes as the answer in UTF-8, so a script may use either one.
    EXPECT_EQ(written.readAll(), answer.text.toUtf8());
}

TEST(ScriptCommands, ImportQueuesByType)
{
    ScriptLibrary fixture;
    const ZRScriptAnswer mail = zrScriptImport(
        fixture.library(), QStringLiteral("From: a@example.org\r\nSubject: Hi\r\n\r\nBody"), QStringLiteral("mail"));
    ASSERT_TRUE(mail.ok()) << mail.error.toStdString();
    std::vector<ZRImportOperation*> imports = dataImports(fixture);
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0]->importUTI, QStringLiteral("com.apple.mail.email"));
    // The message was passed as a string and must reach the queue unchanged, line ends included.
    // The HTML below is passed as bytes, so both forms are accepted.
    EXPECT_EQ(imports[0]->importData, QByteArray("From: a@example.org\r\nSubject: Hi\r\n\r\nBody"));
    EXPECT_TRUE(imports[0]->importSession->userNotify);
    EXPECT_FALSE(mail.text.contains(QStringLiteral("Subject"))) << "the answer names type and size only";

    ASSERT_TRUE(zrScriptImport(fixture.library(), QByteArray("<p>x</p>"), QStringLiteral("html")).ok());
    // The list is a snapshot, so it has to be taken again after each import.
    imports = dataImports(fixture);
    ASSERT_EQ(imports.size(), 2u);
    EXPECT_EQ(imports[1]->importUTI, QStringLiteral("public.html"));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("scan.pdf"));
    writeFile(path, "%PDF-1.4\n");
    // Counts the whole queue and not just the imports: two calls with two operations each add 4.
    // The second call leaves the type empty, so the file URL has to be recognised from the value
    // alone.
    const qsizetype before = fixture.module().importQueue()->operations().size();
    ASSERT_TRUE(zrScriptImport(fixture.library(), path, QStringLiteral("path")).ok());
    ASSERT_TRUE(zrScriptImport(fixture.library(), QUrl::fromLocalFile(path).toString(), QString()).ok());
    EXPECT_EQ(fixture.module().importQueue()->operations().size(), before + 4) << "each: the file and its completion";

    ASSERT_TRUE(
        zrScriptImport(fixture.library(), QStringLiteral(R"({"title":"from json"})"), QStringLiteral("json")).ok());
}

TEST(ScriptCommands, ImportErrorsQueueNothing)
{
    ScriptLibrary fixture;
    QTemporaryDir folder;
    struct Case {
        const char* name;
        QVariant value;
        const char* type;
    };
    // Each value fails for one reason: the missing file has a well-formed URL, the folder exists
    // but is not a file, and 42 is valid JSON but not an object.
    const Case cases[] = {
        { "nothing", QVariant(), "url" },
        { "no URL", QStringLiteral("not a url"), "url" },
        { "missing file URL", QUrl::fromLocalFile(folder.filePath("none.pdf")).toString(), "url" },
        { "a folder is no regular file", folder.path(), "path" },
        { "relative path", QStringLiteral("scan.pdf"), "path" },
        { "bad JSON", QStringLiteral("{\"title\":"), "json" },
        { "JSON that is no record", QStringLiteral("42"), "json" },
        { "unknown type", QStringLiteral("x"), "pdf" },
    };
    for (const Case& c : cases) {
        const ZRScriptAnswer answer = zrScriptImport(fixture.library(), c.value, QString::fromLatin1(c.type));
        EXPECT_FALSE(answer.ok()) << c.name;
    }
    // One check after the loop is enough, since a single operation left by any of the cases would
    // make the queue non-empty.
    EXPECT_TRUE(fixture.module().importQueue()->operations().empty());
    // The HTML is acceptable in itself, so only the null library can cause the failure. Export
    // differs here: without a library it answers with empty items.
    EXPECT_FALSE(zrScriptImport(nullptr, QStringLiteral("<p/>"), QStringLiteral("html")).ok()) << "no library";
}
