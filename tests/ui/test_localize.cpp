/*
 * Checks how text keys turn into what the user reads: single lookups, filled-in formats, counts,
 * the texts of a whole widget tree, and at the end the shipped table against the source code. The
 * fixture adds the t.* entries to the string table before each of its tests, and the lookups and
 * zrLocalize draw on that table. Tests that depend on number grouping set the default locale and
 * put the system's back as their last step. The final test stands apart: it reads the bundled JSON
 * itself and scans the sources with regular expressions.
 */
#include <gtest/gtest.h>

#include "log_capture.h"
#include "ui/toolkit/localize.h"
#include "zimkit/count_text.h"
#include "zimkit/string.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

class Localize : public ::testing::Test {
protected:
    // For each test: the string table does not outlive a test.
    void SetUp() override
    {
        // t.same answers with itself, which localizedString counts as found and localizedText as
        // missing; t.more... ends in three dots that localize turns into one ellipsis character;
        // t.format mixes arguments taken in order with one taken by position.
        lcAddStrings({
            { "t.same", "t.same" },
            { "t.more...", "Translated more..." },
            { "t.label", "Label text" },
            { "t.button", "Button text" },
            { "t.tip", "Tip text" },
            { "t.placeholder", "Placeholder text" },
            { "t.identifier", "Identifier text" },
            { "t.group", "Group text" },
            { "t.tab", "Tab text" },
            { "t.item", "Item text" },
            { "t.column", "Column text" },
            { "t.menu", "Menu text" },
            { "t.action", "Action text" },
            { "t.window", "Window text" },
            // A translation that is itself a key: a second walk must not follow it.
            { "t.chain", "t.chained" },
            { "t.chained", "Wrong" },
            { "t.format", "%@ of %d items, %2$@ first, 100%%" },
        });
    }
};

TEST_F(Localize, BundledTableLoadsAndBadTablesAreRefused)
{
    // Called without a path, it loads the bundled table. This has to come first, since the check
    // after the bad files compares with an entry of this table.
    ASSERT_TRUE(zrLoadStringTable());
    EXPECT_EQ(lc(QStringLiteral("s.currencyLabel")), QStringLiteral("Default currency:"));
    EXPECT_EQ(localize(QStringLiteral("Open Library...")), QStringLiteral("Open Library\u2026"));

    QTemporaryDir dir;
    const QString notObject = dir.filePath(QStringLiteral("list.json"));
    QFile file(notObject);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Valid JSON, but an array instead of an object. The word "changed" would show up in the last
    // check if any of it were taken over.
    file.write("[\"s.currencyLabel\", \"changed\"]");
    file.close();
    // Started only now, so the two warnings counted are those of the two refused files.
    LogCapture capture;
    EXPECT_FALSE(zrLoadStringTable(notObject));
    EXPECT_FALSE(zrLoadStringTable(dir.filePath(QStringLiteral("missing.json"))));
    EXPECT_EQ(capture.messages(ZimLogLevelWarning).size(), 2);
    EXPECT_EQ(lc(QStringLiteral("s.currencyLabel")), QStringLiteral("Default currency:")) << "table unchanged";
}

TEST_F(Localize, LookupTable)
{
    // One text with the answers of both lookups: localizedString gives nullopt when there is no
    // entry, while localize falls back to the text itself and then leaves its three dots alone.
    struct Case {
        const char* text;
        std::optional<QString> localizedString;
        QString localized;
    };
    const Case cases[] = {
        { "t.same", QStringLiteral("t.same"), QStringLiteral("t.same") },
        { "t.more...", QStringLiteral("Translated more..."), QStringLiteral("Translated more\u2026") },
        { "t.untranslated...", std::nullopt, QStringLiteral("t.untranslated...") },
        { "", std::nullopt, QString() },
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(localizedString(text), c.localizedString) << c.text;
        EXPECT_EQ(localize(text), c.localized) << c.text;
    }
    // Without a fallback a missing key comes back as it is; with one, the fallback is used.
    EXPECT_EQ(localizedText(QStringLiteral("t.label")), QStringLiteral("Label text"));
    EXPECT_EQ(localizedText(QStringLiteral("t.none")), QStringLiteral("t.none"));
    EXPECT_EQ(localizedText(QStringLiteral("t.none"), QStringLiteral("fallback")), QStringLiteral("fallback"));
    EXPECT_EQ(localizedText(QStringLiteral("t.same"), QStringLiteral("fallback")), QStringLiteral("fallback"))
        << "a key answered unchanged counts as missing";
}

TEST_F(Localize, FormatFillsArgumentsInOrderAndByPosition)
{
    // The group separator comes from the default locale, so it is fixed to US English here: 1200
    // becomes "1,200" on every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // %@ takes "Three", %d takes 1200, %2$@ takes the second argument once more, and %% leaves one
    // percent sign.
    EXPECT_EQ(localizedFormat(QStringLiteral("t.format"), { QStringLiteral("Three"), 1200 }),
        QStringLiteral("Three of 1,200 items, 1,200 first, 100%"));
    EXPECT_EQ(localizedFormat(QStringLiteral("%@ and %@"), { QStringLiteral("one") }), QStringLiteral("one and "))
        << "a missing argument leaves its place empty";
    // %.2f pads 2.5 to two places; %x is not among the placeholders filled in and stays as
    // written.
    EXPECT_EQ(localizedFormat(QStringLiteral("%.2f %x"), { 2.5 }), QStringLiteral("2.50 %x"));
    QLocale::setDefault(QLocale::system());
}

TEST_F(Localize, CountTextsTakeTheSingularForOneOnly)
{
    lcAddStrings({ { "t.one", "%@ entry left" }, { "t.other", "%@ entries left" }, { "t.days", "in %d days" } });
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        qint64 count;
        const char* text;
    };
    // The singular is for exactly 1: 0 and -1 take the other text. 1200 is grouped even though the
    // text has %@ and not %d.
    for (const Case& c : { Case { 1, "1 entry left" }, Case { 0, "0 entries left" }, Case { 2, "2 entries left" },
             Case { -1, "-1 entries left" }, Case { 1200, "1,200 entries left" } })
        EXPECT_EQ(lcCount(QStringLiteral("t.one"), QStringLiteral("t.other"), c.count), QString::fromUtf8(c.text));
    EXPECT_EQ(lcCount(QStringLiteral("t.days"), QStringLiteral("t.days"), 3), QStringLiteral("in 3 days"));
    QLocale::setDefault(QLocale::system());
}

TEST_F(Localize, WidgetTreeTextsAreTranslatedOnce)
{
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("t.window"));
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("t.menu"));
    QAction* action = menu->addAction(QStringLiteral("t.action"));
    QToolBar* toolbar = window.addToolBar(QStringLiteral("toolbar"));
    // The same action sits in the menu and in the toolbar, so the walk can meet it twice and must
    // still translate it once.
    toolbar->addAction(action);
    QAction* chained = toolbar->addAction(QStringLiteral("t.chain"));

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* label = new QLabel(QStringLiteral("t.label"));
    // An object name that is a key wins over the label's own text; the next label shows that an
    // unknown name leaves the text to be looked up.
    auto* identified = new QLabel(QStringLiteral("some long text"));
    identified->setObjectName(QStringLiteral("t.identifier"));
    auto* unknownIdentifier = new QLabel(QStringLiteral("t.label"));
    unknownIdentifier->setObjectName(QStringLiteral("no.such.identifier"));
    auto* button = new QPushButton(QStringLiteral("t.button"));
    button->setToolTip(QStringLiteral("t.tip"));
    auto* buttonMenu = new QMenu(button);
    buttonMenu->addAction(QStringLiteral("t.item"));
    button->setMenu(buttonMenu);
    auto* imageOnly = new QToolButton;
    imageOnly->setIcon(QIcon(QStringLiteral(":/icons/list-add.svg")));
    imageOnly->setToolButtonStyle(Qt::ToolButtonIconOnly);
    imageOnly->setToolTip(QStringLiteral("t.tip"));
    auto* field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("t.placeholder"));
    auto* group = new QGroupBox(QStringLiteral("t.group"));
    auto* tabs = new QTabWidget;
    tabs->addTab(new QWidget, QStringLiteral("t.tab"));
    auto* combo = new QComboBox;
    combo->addItems({ QStringLiteral("t.item"), QStringLiteral("EUR") });
    QStandardItemModel model(1, 2);
    model.setHorizontalHeaderLabels({ QStringLiteral("t.column"), QStringLiteral("Plain") });
    // Watches the model while its header is changed; in Fatal mode a broken model rule ends the
    // run.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto* table = new QTableView;
    table->setModel(&model);
    const QList<QWidget*> widgets { label, identified, unknownIdentifier, button, imageOnly, field, group, tabs, combo,
        table };
    // The layout and setCentralWidget put the widgets into the window's tree: zrLocalize finds
    // them there and the window deletes them.
    for (QWidget* w : widgets)
        layout->addWidget(w);
    window.setCentralWidget(central);

    // t.chain becomes "t.chained", itself a key for "Wrong". A walk that did not keep track of
    // what is already translated would show "Wrong" after the second call.
    zrLocalize(&window);
    zrLocalize(&window); // a second walk changes nothing

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Window text"));
    EXPECT_EQ(menu->title(), QStringLiteral("Menu text"));
    EXPECT_EQ(action->text(), QStringLiteral("Action text"));
    EXPECT_EQ(chained->text(), QStringLiteral("t.chained")) << "translated once only";
    EXPECT_EQ(label->text(), QStringLiteral("Label text"));
    EXPECT_EQ(identified->text(), QStringLiteral("Identifier text"));
    EXPECT_EQ(unknownIdentifier->text(), QStringLiteral("Label text"));
    EXPECT_EQ(button->text(), QStringLiteral("Button text"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Tip text"));
    EXPECT_EQ(buttonMenu->actions().first()->text(), QStringLiteral("Item text"));
    EXPECT_EQ(imageOnly->text(), QString()) << "an image-only button keeps its empty title";
    EXPECT_EQ(imageOnly->toolTip(), QStringLiteral("Tip text"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Placeholder text"));
    EXPECT_EQ(group->title(), QStringLiteral("Group text"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Tab text"));
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Item text"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("EUR"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Column text"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Plain"));

    // Widgets added later are translated by the next walk.
    auto* late = new QLabel(QStringLiteral("t.label"));
    layout->addWidget(late);
    zrLocalize(&window);
    EXPECT_EQ(late->text(), QStringLiteral("Label text"));
}

// Every literal key the code looks up must be in the bundled table: a missing one shows the user
// its key ("documenttype.default") or keeps "..." where "…" belongs.
TEST(StringTable, HoldsEveryKeyTheCodeLooksUp)
{
    QFile file(QStringLiteral(":/strings/Localizable.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
    ASSERT_FALSE(table.isEmpty());

    // A lookup call whose first argument is a text literal, plain or wrapped.
    static const QRegularExpression lookup(QStringLiteral(
        R"re(\b(?:lc|lcLookup|localizedText|localize|localizedFormat|localizedString|lcCount)\(\s*(?:QStringLiteral\(|QLatin1String\(|u)?"((?:[^"\\]|\\.)*)")re"));
    // The text for other counts, the second key of a count lookup.
    static const QRegularExpression otherCount(QStringLiteral(
        R"re(\blcCount\(\s*QStringLiteral\("(?:[^"\\]|\\.)*"\),\s*QStringLiteral\("((?:[^"\\]|\\.)*)")re"));
    // Collected and not asserted one by one, so a single run lists all the missing keys.
    QStringList missing;
    int found = 0;
    QDirIterator it(QStringLiteral(QUORVEL_SOURCE_DIR), { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile source(path);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(source.readAll());
        // Both patterns have the key in group 1, so their matches go through one loop. For a count
        // lookup with the keys t.one and t.other, the first pattern gives t.one and the second
        // t.other.
        QList<QRegularExpressionMatch> matches;
        for (const QRegularExpressionMatch& match : lookup.globalMatch(text))
            matches.append(match);
        for (const QRegularExpressionMatch& match : otherCount.globalMatch(text))
            matches.append(match);
        for (const QRegularExpressionMatch& match : std::as_const(matches)) {
            ++found;
            QString key = match.captured(1);
            // The capture is spelled as in the source: a quote written there with a backslash is
            // looked up as a plain quote, which is what the running program passes.
            key.replace(QStringLiteral("\\\""), QStringLiteral("\""))
                .replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
            if (!table.contains(key))
                missing.append(QFileInfo(path).fileName() + QStringLiteral(": ") + key);
        }
    }
    // Keys put together at run time are not matched. The lower bound catches a pattern or a source
    // path that has stopped finding anything.
    EXPECT_GT(found, 30) << "the scan finds the code's lookups";
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

} // namespace
