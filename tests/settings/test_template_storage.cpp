// Stored template texts: byte layout against an independent writer, round trips, hand-built archives in
// every shape the platform writes, and refusal of anything else.
#include "foundation/log.h"
#include "log_capture.h"
#include "settings/binary_plist.h"
#include "settings/template_storage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QSet>

#include <functional>

namespace {

// Checks templates stored as text: a keyed archive in a binary property list, encoded as Base64
// without fill characters. Writing is compared with the texts of a fixture file. Reading is tried
// on archives that ArchiveBuilder puts together object by object and storedText() encodes, both
// well-formed and broken ones. Where logging matters, a LogCapture is created before the call:
// text that is not Base64 must leave no line, a broken archive exactly one.
ZRTokenPtr token(ZRTokenKind kind, const char* title, const char* key, std::optional<QString> option = std::nullopt)
{
    return ZRToken::make(kind, QString::fromUtf8(title), QString::fromUtf8(key), std::move(option));
}

// Mixes literals with tokens that have an option and tokens that have none. The "export" fixture
// text depends on each title, key, option and their order, so a change here needs a new fixture.
ZRTemplate exportTemplate()
{
    return { token(ZRTokenKind::Plain, "Category", "category"), QStringLiteral("/"),
        token(ZRTokenKind::Date, "Date", "date", QStringLiteral("iso")), QStringLiteral("-"),
        token(ZRTokenKind::Plain, "Contact", "contact"), QStringLiteral("-"),
        token(ZRTokenKind::UID, "Unique ID", "uid", QStringLiteral("short")) };
}

ZRTemplate paletteTemplate()
{
    const std::vector<std::tuple<ZRTokenKind, const char*, const char*>> tokens {
        { ZRTokenKind::Plain, "Reference", "name" },
        { ZRTokenKind::Plain, "Title", "title" },
        { ZRTokenKind::Date, "Date", "date" },
        { ZRTokenKind::Amount, "Amount", "gross" },
        { ZRTokenKind::Net, "Net", "net" },
        { ZRTokenKind::Tax, "Tax", "tax" },
        { ZRTokenKind::Currency, "Currency", "currencyCode" },
        { ZRTokenKind::Plain, "Contact", "contact" },
        { ZRTokenKind::Plain, "Category", "category" },
        { ZRTokenKind::Tags, "Tags", "tags" },
        { ZRTokenKind::Plain, "Notes", "notes" },
        { ZRTokenKind::Date, "Payment Date", "paymentDate" },
        { ZRTokenKind::UID, "Unique ID", "uid" },
    };
    ZRTemplate elements;
    for (const auto& [kind, title, key] : tokens) {
        // The blank goes in front of every token but the first, so none stands at either end: 13
        // tokens and 12 blanks, 25 elements. The "palette" fixture text is compared with this
        // list.
        if (!elements.isEmpty())
            elements.append(QStringLiteral(" "));
        elements.append(token(kind, title, key));
    }
    return elements;
}

// Each line of the fixture is a name, a tab and the stored text. Other lines are skipped, among
// them the empty piece after a final line break, and a repeated name keeps its last text. If the
// file cannot be opened, the test is marked as failed but goes on with an empty map.
QMap<QString, QString> fixtureTexts()
{
    QFile file(QStringLiteral(QUORVEL_TEST_FIXTURES "/settings/keyed_archives.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QMap<QString, QString> texts;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 2)
            texts.insert(QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1]));
    }
    return texts;
}

// Builds keyed archives by hand with libplist's own writer (another object order than ours), so the
// reader is shown to follow references rather than positions.
class ArchiveBuilder {
public:
    // Object 0 is the "$null" entry, so a reference to UID 0 means null and the first object added
    // gets UID 1.
    ArchiveBuilder() { m_objects = plist_new_array(), plist_array_append_item(m_objects, plist_new_string("$null")); }
    // Frees the nodes that were added as well, since the array owns them.
    ~ArchiveBuilder() { plist_free(m_objects); }

    // Takes ownership of the node, which the caller must not free. The UID returned is the node's
    // index in the object list, and it stays valid because nodes are only ever appended.
    quint64 add(plist_t node)
    {
        plist_array_append_item(m_objects, node);
        return plist_array_get_size(m_objects) - 1;
    }
    quint64 text(const char* value) { return add(plist_new_string(value)); }
    // The chain runs from the class itself to its base classes. It must not be empty, because its
    // first name also becomes "$classname".
    quint64 cls(const QStringList& chain)
    {
        plist_t record = plist_new_dict();
        plist_t classes = plist_new_array();
        for (const QString& name : chain)
            plist_array_append_item(classes, plist_new_string(name.toUtf8().constData()));
        plist_dict_set_item(record, "$classes", classes);
        plist_dict_set_item(record, "$classname", plist_new_string(chain.first().toUtf8().constData()));
        return add(record);
    }
    // A class instance: members are (key, UID) pairs.
    quint64 instance(quint64 classUid, const std::vector<std::pair<const char*, quint64>>& members)
    {
        // The UIDs are written as given: 0 makes a member that refers to "$null". Passing no
        // members gives an object with only its class, to be filled in later through at().
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "$class", plist_new_uid(classUid));
        for (const auto& [key, uid] : members)
            plist_dict_set_item(dict, key, plist_new_uid(uid));
        return add(dict);
    }
    // Items are not checked against the object list, so a test can refer to an object that does
    // not exist.
    quint64 array(quint64 classUid, const std::vector<quint64>& items)
    {
        plist_t dict = plist_new_dict();
        plist_t refs = plist_new_array();
        for (quint64 uid : items)
            plist_array_append_item(refs, plist_new_uid(uid));
        plist_dict_set_item(dict, "NS.objects", refs);
        plist_dict_set_item(dict, "$class", plist_new_uid(classUid));
        return add(dict);
    }
    // Gives access to an object already added, for a change that needs its own UID. The node still
    // belongs to the builder.
    plist_t at(quint64 uid) { return plist_array_get_item(m_objects, uint32_t(uid)); }

    // Wraps the objects in the outer dictionary of a keyed archive and writes it in binary form.
    // The root is the UID where reading begins; another archiver name gives an archive that the
    // reader must refuse.
    QByteArray finish(quint64 root, const char* archiver = "NSKeyedArchiver")
    {
        plist_t top = plist_new_dict();
        plist_dict_set_item(top, "$archiver", plist_new_string(archiver));
        plist_t refs = plist_new_dict();
        plist_dict_set_item(refs, "root", plist_new_uid(root));
        plist_dict_set_item(top, "$top", refs);
        // A copy, because the new dictionary takes ownership of what is set in it. With the list
        // itself, plist_free(top) and the destructor would both free it.
        plist_dict_set_item(top, "$objects", plist_copy(m_objects));
        plist_dict_set_item(top, "$version", plist_new_uint(100000));
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(top, &bytes, &length);
        // QByteArray copies the bytes, so the buffer of plist_to_bin can be released straight
        // away.
        QByteArray data(bytes, qsizetype(length));
        plist_to_bin_free(bytes);
        plist_free(top);
        return data;
    }

private:
    plist_t m_objects = nullptr;
};

// Encodes as the stored form does, without the "=" at the end. The URL-safe alphabet has "-" and
// "_" in place of "+" and "/".
QString storedText(const QByteArray& data, bool urlSafe = false)
{
    QByteArray text = data.toBase64(urlSafe ? QByteArray::Base64UrlEncoding : QByteArray::Base64Encoding);
    text.replace('=', QByteArray());
    return QString::fromLatin1(text);
}

// An archive of [literal, ZRTokenDate "Date" key "date" option "year"], arrays and texts of the given classes.
QByteArray shapedArchive(const char* literal, const QStringList& arrayChain, bool mutableText)
{
    ArchiveBuilder b;
    const quint64 arrayClass = b.cls(arrayChain);
    quint64 literalUid = b.text(literal);
    // A mutable string is an object of its own with the text inside under "NS.string". The array
    // then refers to this object instead of the plain string.
    if (mutableText) {
        const quint64 textClass = b.cls({ "NSMutableString", "NSString", "NSObject" });
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "NS.string", plist_new_string(literal));
        plist_dict_set_item(dict, "$class", plist_new_uid(textClass));
        literalUid = b.add(dict);
    }
    const quint64 tokenClass = b.cls({ "ZRTokenDate", "ZRToken", "NSObject" });
    const quint64 tok = b.instance(
        tokenClass, { { "title", b.text("Date") }, { "key", b.text("date") }, { "option", b.text("year") } });
    // The array is added last, so the root stands behind everything it refers to. A reader that
    // took the first object for the root would fail here.
    return b.finish(b.array(arrayClass, { literalUid, tok }));
}

} // namespace

TEST(TemplateStorage, WritesThePlatformByteLayout)
{
    const QMap<QString, QString> expected = fixtureTexts();
    // Besides templates there is a single token as root and an empty template. The "unicode" case
    // has letters outside ASCII, which a binary property list stores as UTF-16 instead of single
    // bytes.
    const std::vector<std::pair<QString, ZRArchivedObject>> cases {
        { QStringLiteral("export"), exportTemplate() },
        { QStringLiteral("bottomLeft"), ZRTemplate { token(ZRTokenKind::Plain, "Title", "title") } },
        { QStringLiteral("reference"), ZRTemplate { token(ZRTokenKind::Counter, "Counter", "counter") } },
        { QStringLiteral("netToken"), token(ZRTokenKind::Net, "Net", "net", QStringLiteral("original")) },
        { QStringLiteral("unicode"),
            ZRTemplate {
                QStringLiteral("Größe € "), token(ZRTokenKind::Date, "Datum", "date", QStringLiteral("year")) } },
        { QStringLiteral("palette"), paletteTemplate() },
        { QStringLiteral("empty"), ZRTemplate {} },
    };
    // Stops the test when the fixture could not be read, or when a text was added there without a
    // case here. A case missing from the fixture would otherwise be compared with an empty string.
    ASSERT_EQ(expected.size(), qsizetype(cases.size()));
    for (const auto& [name, object] : cases)
        EXPECT_EQ(qvQuorvelDataSerialize(object), expected.value(name)) << name.toStdString();
}

TEST(TemplateStorage, RoundTripsTemplatesAndTokens)
{
    // Covers the empty template, blanks at the ends and in a row, and an empty literal, title and
    // option.
    const std::vector<ZRTemplate> templates { exportTemplate(), paletteTemplate(), {},
        { QStringLiteral("  two  blanks "), QStringLiteral(""),
            token(ZRTokenKind::Counter, "Zähler", "counter", "10") },
        { token(ZRTokenKind::Tags, "", "tags", QStringLiteral("")) } };
    for (const ZRTemplate& elements : templates) {
        const QString text = qvQuorvelDataSerialize(elements);
        // Neither fill characters nor line breaks may appear in a stored text.
        EXPECT_FALSE(text.contains(QLatin1Char('='))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1Char('\n')));
        const std::optional<ZRTemplate> back = zrTemplateFromStoredText(text);
        ASSERT_TRUE(back);
        EXPECT_TRUE(zrTemplatesEqual(*back, elements)) << text.toStdString();
    }

    // Walks the enum values from Plain to Tags as numbers. A kind declared outside that range
    // would not be covered.
    for (int k = int(ZRTokenKind::Plain); k <= int(ZRTokenKind::Tags); ++k) {
        const ZRTokenPtr original = token(ZRTokenKind(k), "T", "k", QStringLiteral("o"));
        const ZRTokenPtr copy = original->copy();
        ASSERT_TRUE(copy);
        // The copy has to be a new object, not a second pointer to the same one.
        EXPECT_NE(copy.get(), original.get());
        EXPECT_EQ(copy->kind(), original->kind());
        EXPECT_EQ(copy->className(), original->className());
        EXPECT_EQ(copy->option(), original->option());
    }
}

TEST(TemplateStorage, ReadsEveryDocumentedShape)
{
    struct Shape {
        const char* name;
        QStringList arrayChain;
        bool mutableText;
    };
    const std::vector<Shape> shapes {
        { "array, string", { "NSArray", "NSObject" }, false },
        { "mutable array, string", { "NSMutableArray", "NSArray", "NSObject" }, false },
        { "array, mutable string", { "NSArray", "NSObject" }, true },
        { "mutable array, mutable string", { "NSMutableArray", "NSArray", "NSObject" }, true },
    };
    // The token is the same in every shape; the literal of each pass goes in front of it.
    const ZRTemplate expectedTail { token(ZRTokenKind::Date, "Date", "date", QStringLiteral("year")) };
    for (const Shape& shape : shapes) {
        // Literals of growing length give archive sizes of every residue modulo 3, so the stored texts
        // have every length modulo 4 that Base64 without fill can have (4k, 4k+2, 4k+3).
        QSet<int> lengthsSeen;
        // Three bytes make four characters, so 3n bytes give 4n characters, 3n+1 give 4n+2 and
        // 3n+2 give 4n+3. A remainder of 1 cannot occur.
        for (const char* literal : { "a", "ab", "abc" }) {
            const QByteArray data = shapedArchive(literal, shape.arrayChain, shape.mutableText);
            for (bool urlSafe : { false, true }) {
                const QString text = storedText(data, urlSafe);
                // Recorded before any fill characters are added.
                lengthsSeen.insert(int(text.size() % 4));
                // Each text is read bare and filled up to a multiple of four: a remainder of 2
                // gets "==", a remainder of 3 gets "=". At remainder 0 the formula gives 4, which
                // is turned into no fill.
                for (const QString& variant :
                    { text, text + QString(4 - text.size() % 4 == 4 ? 0 : 4 - text.size() % 4, u'=') }) {
                    const std::optional<ZRTemplate> read = zrTemplateFromStoredText(variant);
                    ASSERT_TRUE(read) << shape.name << " " << literal;
                    ZRTemplate expected { QString::fromLatin1(literal) };
                    expected += expectedTail;
                    EXPECT_TRUE(zrTemplatesEqual(*read, expected)) << shape.name << " " << literal;
                }
            }
        }
        // Shows that the three literals really did produce every possible length, so no pass above
        // tested less than intended.
        EXPECT_EQ(lengthsSeen, (QSet<int> { 0, 2, 3 })) << shape.name;
    }
}

TEST(TemplateStorage, AppliesTheTokenReadingRules)
{
    ArchiveBuilder b;
    const quint64 plain = b.cls({ "ZRToken", "NSObject" });
    // Three incomplete or older forms of a token: no title member at all, title and option that
    // refer to "$null", and a key that is renamed on reading.
    const quint64 noTitle = b.instance(plain, { { "key", b.text("title") } });
    const quint64 nullTitle = b.instance(plain, { { "title", 0 }, { "key", b.text("notes") }, { "option", 0 } });
    const quint64 sender = b.instance(plain, { { "title", b.text("Sender") }, { "key", b.text("sender.title") } });
    const quint64 again = sender; // the same object twice is one token
    const quint64 arrayClass = b.cls({ "NSArray", "NSObject" });
    const std::optional<ZRTemplate> read
        = zrTemplateFromStoredText(storedText(b.finish(b.array(arrayClass, { noTitle, nullTitle, sender, again }))));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 4);
    const auto tokenAt = [&](int i) { return std::get<ZRTokenPtr>(read->at(i)); };
    // A title that is missing or null is read as "Test", and a missing or null option as no
    // option.
    EXPECT_EQ(tokenAt(0)->title(), QStringLiteral("Test"));
    EXPECT_EQ(tokenAt(0)->option(), std::nullopt);
    EXPECT_EQ(tokenAt(1)->title(), QStringLiteral("Test"));
    EXPECT_EQ(tokenAt(1)->key(), QStringLiteral("notes"));
    EXPECT_EQ(tokenAt(1)->option(), std::nullopt);
    // The stored key "sender.title" comes back as "contact.title".
    EXPECT_EQ(tokenAt(2)->key(), QStringLiteral("contact.title"));
    // Two references to one archived object must give the same pointer, not two equal tokens.
    EXPECT_EQ(tokenAt(2).get(), tokenAt(3).get());
}

TEST(TemplateStorage, ReadsTextAndTokenRoots)
{
    // Unserializing accepts a text, a token or an array as the root and says which through the
    // variant.
    const std::optional<ZRArchivedObject> text = qvQuorvelDataUnserialize(qvQuorvelDataSerialize(QStringLiteral("hi")));
    ASSERT_TRUE(text);
    EXPECT_EQ(std::get<QString>(*text), QStringLiteral("hi"));
    // A single copied token is no template.
    const QString tokenText = qvQuorvelDataSerialize(*token(ZRTokenKind::Tax, "Tax", "tax"));
    // Reading a template asks for an array as root, so the same text that fails here is read as a
    // token below.
    EXPECT_FALSE(zrTemplateFromStoredText(tokenText));
    const std::optional<ZRArchivedObject> tok = qvQuorvelDataUnserialize(tokenText);
    ASSERT_TRUE(tok);
    EXPECT_EQ(std::get<ZRTokenPtr>(*tok)->kind(), ZRTokenKind::Tax);
}

TEST(TemplateStorage, TextsEndAtANullCharacter)
{
    // libplist writes only C strings, so the archive is made with a marker that is then patched.
    const struct {
        const char* name;
        const char* text; // holds "#" where the null character goes
        QByteArray marker; // the bytes of "#" and its neighbour in the archive
        // The length is passed explicitly because the bytes contain nulls, at which a plain C
        // string would end. The replacement is as long as the marker, so every offset in the
        // archive stays right.
        QByteArray patched;
    } cases[] = {
        { "ASCII text", "a#b", QByteArray("a#b"), QByteArray("a\0b", 3) },
        { "UTF-16 text", "\xc3\xa4#", QByteArray("\0\xe4\0#", 4), QByteArray("\0\xe4\0\0", 4) },
    };
    for (const auto& c : cases) {
        ArchiveBuilder b;
        QByteArray data = b.finish(b.array(b.cls({ "NSArray", "NSObject" }), { b.text(c.text) }));
        // The marker has to be found exactly once; otherwise the replacement would change nothing,
        // or bytes elsewhere in the archive too.
        ASSERT_EQ(data.count(c.marker), 1) << c.name;
        data.replace(c.marker, c.patched);
        const std::optional<ZRTemplate> elements = zrTemplateFromStoredText(storedText(data));
        ASSERT_TRUE(elements) << c.name;
        ASSERT_EQ(elements->size(), 1) << c.name;
        // The part before "#" is what must be left: "a#b" is read as "a", and "ä#" as "ä".
        EXPECT_EQ(std::get<QString>(elements->at(0)), QString::fromUtf8(c.text).section(u'#', 0, 0)) << c.name;
    }
}

TEST(TemplateStorage, SilentlyRefusesWhatIsNotBase64)
{
    LogCapture logs;
    const QString valid = qvQuorvelDataSerialize(exportTemplate());
    // No text, an empty one, characters outside the alphabet and the impossible length 5
    // (remainder 1) are refused. So are a blank and a line break between groups of four: white
    // space is not skipped.
    for (const std::optional<QString>& text :
        std::vector<std::optional<QString>> { std::nullopt, QString(), QStringLiteral("!!!!"), QStringLiteral("abcde"),
            valid + QStringLiteral("A"), QStringLiteral("YnBs aXN0"), QStringLiteral("YnBs\naXN0") }) {
        EXPECT_FALSE(qvQuorvelDataUnserialize(text)) << text.value_or(QStringLiteral("<none>")).toStdString();
    }
    // Texts that fail this early leave the log empty, unlike the malformed archives in the next
    // test.
    EXPECT_EQ(logs.lines().size(), 0);
}

TEST(TemplateStorage, RefusesOtherClassesAndMalformedArchives)
{
    using Make = std::function<QByteArray()>;
    const std::vector<std::pair<const char*, Make>> cases {
        { "root of another class",
            [] {
                // Laid out like an array but with another class name, so the name alone must lead
                // to the refusal.
                ArchiveBuilder b;
                return b.finish(b.array(b.cls({ "NSDictionary", "NSObject" }), {}));
            } },
        { "element of another class",
            [] {
                // The first element is a valid text. One element of a foreign class refuses the
                // whole template instead of being left out.
                ArchiveBuilder b;
                const quint64 url
                    = b.instance(b.cls({ "NSURL", "NSObject" }), { { "NS.relative", b.text("file:///") } });
                return b.finish(b.array(b.cls({ "NSArray", "NSObject" }), { b.text("x"), url }));
            } },
        { "subclass of a token class",
            [] {
                // ZRToken in the chain does not help: a class name of its own that is not known is
                // refused even when a base class is.
                ArchiveBuilder b;
                const quint64 t
                    = b.instance(b.cls({ "ZRTokenEvil", "ZRToken", "NSObject" }), { { "key", b.text("uid") } });
                return b.finish(b.array(b.cls({ "NSArray", "NSObject" }), { t }));
            } },
        { "token title that is an array",
            [] {
                ArchiveBuilder b;
                const quint64 arrayClass = b.cls({ "NSArray", "NSObject" });
                const quint64 inner = b.array(arrayClass, {});
                const quint64 t = b.instance(b.cls({ "ZRToken", "NSObject" }), { { "title", inner } });
                return b.finish(b.array(arrayClass, { t }));
            } },
        { "nested array",
            [] {
                ArchiveBuilder b;
                const quint64 arrayClass = b.cls({ "NSArray", "NSObject" });
                return b.finish(b.array(arrayClass, { b.array(arrayClass, {}) }));
            } },
        { "null element",
            [] {
                // UID 0 is "$null". A token's title may refer to it, an element of the array may
                // not.
                ArchiveBuilder b;
                return b.finish(b.array(b.cls({ "NSArray", "NSObject" }), { 0 }));
            } },
        { "reference out of range",
            [] {
                // The list holds only "$null", the class and the array, UIDs 0 to 2, so 99 points
                // past its end.
                ArchiveBuilder b;
                return b.finish(b.array(b.cls({ "NSArray", "NSObject" }), { 99 }));
            } },
        { "text that contains itself",
            [] {
                ArchiveBuilder b;
                const quint64 textClass = b.cls({ "NSMutableString", "NSString", "NSObject" });
                // Created without members first, because its UID must be known before "NS.string"
                // can refer back to it. A reader that followed the reference without a guard would
                // never come to an end.
                const quint64 self = b.instance(textClass, {});
                plist_dict_set_item(b.at(self), "NS.string", plist_new_uid(self));
                return b.finish(b.array(b.cls({ "NSArray", "NSObject" }), { self }));
            } },
        { "texts nested too deep",
            [] {
                ArchiveBuilder b;
                const quint64 textClass = b.cls({ "NSMutableString", "NSString", "NSObject" });
                quint64 inner = b.text("deep");
                // Twelve strings, each referring to the one before, with a plain text at the
                // bottom. Unlike the case above there is no cycle here, only depth.
                for (int i = 0; i < 12; ++i)
                    inner = b.instance(textClass, { { "NS.string", inner } });
                return b.finish(b.array(b.cls({ "NSArray", "NSObject" }), { inner }));
            } },
        { "too many objects",
            [] {
                ArchiveBuilder b;
                std::vector<quint64> items;
                // With "$null", the class and the array, the 10001 texts make 10004 objects.
                for (int i = 0; i < 10001; ++i)
                    items.push_back(b.text("x"));
                return b.finish(b.array(b.cls({ "NSArray", "NSObject" }), items));
            } },
        { "another archiver",
            [] {
                // The empty array itself is a valid template, so only the archiver's name is
                // wrong.
                ArchiveBuilder b;
                return b.finish(b.array(b.cls({ "NSArray", "NSObject" }), {}), "NSArchiver");
            } },
        { "null root",
            [] {
                ArchiveBuilder b;
                return b.finish(0);
            } },
        { "not a property list", [] { return QByteArray("certainly not a property list, but long enough to try"); } },
    };
    for (const auto& [name, make] : cases) {
        // A new capture for each case, so the count below belongs to this archive alone.
        LogCapture logs;
        EXPECT_FALSE(qvQuorvelDataUnserialize(storedText(make()))) << name;
        // Exactly one line for each failure, however deep in the archive the reader gave up.
        EXPECT_EQ(logs.count(QStringLiteral("Error unserializing quorvel data: ")), 1) << name;
    }
}

TEST(TemplateStorage, TransformerMapsNoneToTheEmptyText)
{
    // No template is stored as the empty text, and the empty text is read as no template. An empty
    // template is different: it has an archive of its own.
    EXPECT_EQ(QvTemplateTokenTransformer::reverseTransformedValue(std::nullopt), QString());
    EXPECT_FALSE(QvTemplateTokenTransformer::transformedValue(QString()));
    const QString text = QvTemplateTokenTransformer::reverseTransformedValue(exportTemplate());
    EXPECT_TRUE(zrTemplatesEqual(*QvTemplateTokenTransformer::transformedValue(text), exportTemplate()));
    EXPECT_EQ(qvQuorvelDataSerialize(std::nullopt), QString());
}

TEST(TemplateStorage, TemplateThatCannotBeArchivedGivesTheEmptyText)
{
    LogCapture logs;
    // The null token makes the whole template fail. The result is empty rather than an archive
    // with only the "a", and one line is logged.
    EXPECT_EQ(qvQuorvelDataSerialize(ZRTemplate { QStringLiteral("a"), ZRTokenPtr() }), QString());
    EXPECT_EQ(logs.count(QStringLiteral("Error serializing quorvel data: ")), 1);
}
