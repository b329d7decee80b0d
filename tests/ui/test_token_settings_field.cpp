/*
 * Tests the token field as an editor whose document mixes plain text with chips, where a chip
 * takes up one character. A template is set on a field, then keys, mouse, clipboard or drag events
 * are sent, and the resulting value is read back as a list of literals and tokens. A spy on the
 * edit signal, attached after the starting value is set, tells user edits from the setup. The
 * read-only palette is tested beside the editable field, because its tokens are the source of
 * drags into it.
 */
#include <gtest/gtest.h>

#include "event_wait.h"
#include "settings/default_templates.h"
#include "settings/template_storage.h"
#include "ui/settings/token_settings_field.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

namespace {

// Leaving out the option makes a token on which none has been chosen.
ZRTokenPtr token(ZRTokenKind kind, const char* title, const char* key, std::optional<QString> option = std::nullopt)
{
    return ZRToken::make(kind, QString::fromLatin1(title), QString::fromLatin1(key), std::move(option));
}

// std::get throws if the element is a literal, so a template of the wrong shape fails the test
// here.
ZRTokenPtr tokenAt(const ZRTemplate& elements, int index) { return std::get<ZRTokenPtr>(elements.value(index)); }

/// A field shown in a window of its own, as wide as a settings row.
struct ShownField {
    // Takes ownership of the field. The fixed width decides where the content wraps, while the
    // height stays the field's own.
    explicit ShownField(ZRTokenSettingsField* made)
        : field(made)
    {
        field->resize(420, field->height());
        field->show();
    }
    std::unique_ptr<ZRTokenSettingsField> field;
};

TEST(TokenField, TypedTextWithCommasStaysOneLiteralBetweenTokens)
{
    ShownField shown(new ZRTokenSettingsField);
    ZRTokenSettingsField& field = *shown.field;
    field.setValue({ token(ZRTokenKind::Date, "Date", "date"), token(ZRTokenKind::Plain, "Contact", "contact") });
    QSignalSpy edits(&field, &ZRTokenSettingsField::edited);
    QTextCursor cursor = field.textCursor();
    // The date chip is one character, so position 1 lies exactly between the two chips.
    cursor.setPosition(1);
    field.setTextCursor(cursor);
    QTest::keyClicks(&field, QStringLiteral("a, b,c"));
    QTest::keyClick(&field, Qt::Key_Return);

    const ZRTemplate value = field.value();
    ASSERT_EQ(value.size(), 3);
    EXPECT_EQ(tokenAt(value, 0)->kind(), ZRTokenKind::Date);
    EXPECT_EQ(std::get<QString>(value[1]), QStringLiteral("a, b,c")) << "Return adds nothing";
    EXPECT_EQ(tokenAt(value, 2)->key(), QStringLiteral("contact"));
    // "a, b,c" has six characters with its blank. The Return key after it must not count as an
    // edit.
    EXPECT_EQ(edits.count(), 6) << "one edit per typed character";
}

// The token stands at index 1 behind a literal, so the same field also shows that a literal gets
// no menu. Kinds with options must have both an arrow and a menu, the others neither. With an
// option set, exactly that entry is checked; with none set, no entry is.
TEST(TokenField, KindsWithOptionsHaveAnArrowAndACheckableMenu)
{
    const struct {
        ZRTokenKind kind;
        std::optional<QString> option;
        int items; ///< 0: no menu
    } cases[] = {
        { ZRTokenKind::Amount, std::nullopt, 2 },
        { ZRTokenKind::Net, QStringLiteral("original"), 2 },
        { ZRTokenKind::Date, QStringLiteral("year"), 8 },
        { ZRTokenKind::Counter, QStringLiteral("5"), 10 },
        { ZRTokenKind::Plain, std::nullopt, 0 },
        { ZRTokenKind::Tags, std::nullopt, 0 },
    };
    for (const auto& c : cases) {
        const auto kind = int(c.kind);
        ShownField shown(new ZRTokenSettingsField);
        shown.field->setValue(
            { QStringLiteral("x "), ZRToken::make(c.kind, QStringLiteral("T"), QStringLiteral("k"), c.option) });
        // The menu is handed to the caller, and the unique_ptr also copes with the null returned
        // for kinds without options.
        std::unique_ptr<QMenu> menu(shown.field->optionMenu(1));
        EXPECT_EQ(shown.field->optionMenu(0), nullptr) << "a literal has no menu";
        EXPECT_EQ(shown.field->arrowRect(1).isEmpty(), c.items == 0) << kind;
        if (c.items == 0) {
            EXPECT_EQ(menu, nullptr) << kind;
            continue;
        }
        ASSERT_NE(menu, nullptr) << kind;
        ASSERT_EQ(menu->actions().size(), c.items) << kind;
        QStringList checked;
        for (QAction* item : menu->actions())
            if (item->isChecked())
                checked.append(item->data().toString());
        EXPECT_EQ(checked, c.option ? QStringList { *c.option } : QStringList()) << kind;
    }
}

TEST(TokenField, TheArrowOpensTheMenuAndAChoiceChangesTheChip)
{
    ShownField shown(new ZRTokenSettingsField);
    ZRTokenSettingsField& field = *shown.field;
    // The click below aims at a position on the viewport, so the field has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    field.setValue({ token(ZRTokenKind::Date, "Date", "date") });
    // Measured before an option is chosen, to be compared with the wider chip afterwards.
    const int narrow = field.chipRect(0).width();
    QSignalSpy edits(&field, &ZRTokenSettingsField::edited);

    QTest::mouseClick(field.viewport(), Qt::LeftButton, {}, field.arrowRect(0).center());
    // The menu is looked for as the active popup, because the click opens it by itself and gives
    // no pointer to it.
    ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_EQ(menu->actions().size(), 8);
    menu->actions().at(2)->trigger(); // "year"
    // Triggering an action from code does not dismiss the popup, so it is closed by hand.
    menu->close();

    EXPECT_EQ(tokenAt(field.value(), 0)->option(), QStringLiteral("year"));
    EXPECT_EQ(edits.count(), 1);
    EXPECT_TRUE(field.chipText(*tokenAt(field.value(), 0)).startsWith(QStringLiteral("Date (")));
    EXPECT_GT(field.chipRect(0).width(), narrow) << "the chip shows the chosen option";
}

// Covers the keyboard way to the option menu. "Invoice " fills positions 0 to 8, the date chip
// lies between 8 and 9, the blank ends at 10 and the contact chip at 11.
TEST(TokenField, AltDownOpensTheMenuOfTheChipAtTheCursorAndTheKeysChooseAnOption)
{
    ShownField shown(new ZRTokenSettingsField);
    ZRTokenSettingsField& field = *shown.field;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    field.setValue({ QStringLiteral("Invoice "), token(ZRTokenKind::Date, "Date", "date", QStringLiteral("year")),
        QStringLiteral(" "), token(ZRTokenKind::Plain, "Contact", "contact") });
    QSignalSpy edits(&field, &ZRTokenSettingsField::edited);
    // textCursor() returns a copy, so the moved cursor has to be set on the field again.
    const auto cursorAt = [&](int position) {
        QTextCursor cursor = field.textCursor();
        cursor.setPosition(position);
        field.setTextCursor(cursor);
    };

    // Between the literal and the date chip, and again right after the chip: the date's menu.
    for (const int position : { 8, 9 }) {
        cursorAt(position);
        QTest::keyClick(&field, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); })) << position;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_EQ(menu->actions().size(), 8) << position;
        ASSERT_TRUE(menu->activeAction());
        EXPECT_EQ(menu->activeAction()->data().toString(), QStringLiteral("year")) << "the option set is active";
        // The first round leaves with Escape, which must change nothing. The second round goes on
        // from there and chooses an option, so a single edit is expected for both.
        if (position == 8) {
            QTest::keyClick(menu, Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));
            continue;
        }
        // The menu opens with the current option active, so one step down reaches a different
        // entry. Its id is read before Return closes the menu and is then compared with the
        // token's option.
        QTest::keyClick(menu, Qt::Key_Down);
        const QString next = menu->activeAction()->data().toString();
        EXPECT_NE(next, QStringLiteral("year"));
        QTest::keyClick(menu, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));
        EXPECT_EQ(tokenAt(field.value(), 1)->option(), next);
    }
    EXPECT_EQ(edits.count(), 1) << "only the choice edits";

    // A chip without options, or no chip at the cursor: no menu, and the cursor moves on as usual.
    cursorAt(11);
    QTest::keyClick(&field, Qt::Key_Down, Qt::AltModifier);
    cursorAt(3);
    QTest::keyClick(&field, Qt::Key_Down, Qt::AltModifier);
    // Gives a menu that would open late the chance to appear before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(edits.count(), 1);
}

// Plays a drag from the palette to an editable field without a real mouse drag. The palette's
// token has to stay its own object, since options chosen later on the dropped token would
// otherwise change the palette as well.
TEST(TokenField, APaletteTokenDropsAsAFreshCopyWithItsTitleOnly)
{
    ShownField palette(new ZRTokenSettingsReadOnlyField);
    ShownField target(new ZRTokenSettingsField);
    palette.field->setValue(exportTokenPalette());
    const ZRTokenPtr offered = tokenAt(palette.field->value(), 4);
    ASSERT_EQ(offered->key(), QStringLiteral("date"));
    // The arguments are the first element and the number of elements.
    palette.field->selectElements(4, 1);
    // The events below point to this data without owning it, so it has to outlive them.
    std::unique_ptr<QMimeData> dragged(palette.field->selectionMimeData());
    ASSERT_TRUE(dragged->hasFormat(QStringLiteral("ZRTokenInfo")));
    // The drag carries tokens only in the field's own format, with no plain text beside it.
    EXPECT_EQ(dragged->formats(), QStringList { QStringLiteral("ZRTokenInfo") });

    target.field->setValue({ QStringLiteral("Invoice ") });
    QSignalSpy edits(target.field.get(), &ZRTokenSettingsField::edited);
    // A point 40 pixels to the right of the last character, so the token is dropped behind the
    // literal.
    const QPoint end = target.field->cursorRect(target.field->textCursor()).center() + QPoint(40, 0);
    QDropEvent drop(end, Qt::CopyAction, dragged.get(), Qt::LeftButton, {});
    // As a drag arrives: it enters the field, then drops.
    QDragEnterEvent enter(end, Qt::CopyAction, dragged.get(), Qt::LeftButton, {});
    // The events go to the viewport, the widget that receives drags in a scroll area. The drop
    // event was built earlier but is sent after the field has accepted the drag.
    QApplication::sendEvent(target.field->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QApplication::sendEvent(target.field->viewport(), &drop);

    const ZRTemplate value = target.field->value();
    ASSERT_EQ(value.size(), 2);
    EXPECT_EQ(std::get<QString>(value[0]), QStringLiteral("Invoice "));
    const ZRTokenPtr dropped = tokenAt(value, 1);
    EXPECT_NE(dropped, offered) << "a copy of its own";
    EXPECT_EQ(dropped->kind(), ZRTokenKind::Date);
    EXPECT_EQ(dropped->title(), offered->title());
    EXPECT_EQ(dropped->option(), std::nullopt);
    EXPECT_EQ(target.field->chipText(*dropped), QStringLiteral("Date"));
    EXPECT_GE(edits.count(), 1);
}

// Goes through the system clipboard, so kind, key and option all have to survive being written out
// and read back. The three tokens differ in kind and each has an option set.
TEST(TokenField, CopyAndPasteBetweenFieldsKeepsKindsKeysAndOptions)
{
    ShownField from(new ZRTokenSettingsField);
    ShownField to(new ZRTokenSettingsField);
    const ZRTemplate elements { token(ZRTokenKind::Date, "Date", "today", QStringLiteral("year")), QStringLiteral("-"),
        token(ZRTokenKind::Counter, "Counter", "counter", QStringLiteral("4")),
        token(ZRTokenKind::Amount, "Amount", "gross", QStringLiteral("original")) };
    from.field->setValue(elements);
    to.field->setValue({ QStringLiteral("No. ") });
    // Pastes go in at the cursor, so it is moved behind "No. " to make the copied elements follow
    // that text.
    to.field->moveCursor(QTextCursor::End);

    from.field->selectAll();
    from.field->copy();
    to.field->paste();
    ZRTemplate expected { QStringLiteral("No. ") };
    expected.append(elements);
    EXPECT_TRUE(zrTemplatesEqual(to.field->value(), expected));
    // Compares pointers, not contents: the contents are equal, but the objects must not be shared
    // between the fields.
    EXPECT_NE(tokenAt(to.field->value(), 1), tokenAt(elements, 0)) << "pasted tokens are copies";

    // A selection of a literal and one token.
    from.field->selectElements(1, 2);
    from.field->copy();
    to.field->setValue({});
    to.field->paste();
    EXPECT_TRUE(zrTemplatesEqual(to.field->value(), ZRTemplate(elements.mid(1, 2))));

    // Text from elsewhere is one literal, its line breaks made blanks.
    QApplication::clipboard()->setText(QStringLiteral("a\nb"));
    to.field->setValue({});
    to.field->paste();
    EXPECT_TRUE(zrTemplatesEqual(to.field->value(), ZRTemplate { QStringLiteral("a b") }));
}

// The same token object is shown in both fields, so the difference in chip text comes from the
// field and not from the token. The option "year" stays in the token while the palette hides it.
TEST(TokenField, ThePaletteShowsTitlesOnlyAndCannotBeEdited)
{
    ShownField palette(new ZRTokenSettingsReadOnlyField);
    ShownField editable(new ZRTokenSettingsField);
    const ZRTokenPtr year = token(ZRTokenKind::Date, "Date", "date", QStringLiteral("year"));
    palette.field->setValue({ year });
    editable.field->setValue({ year });
    EXPECT_EQ(palette.field->chipText(*year), QStringLiteral("Date"));
    EXPECT_NE(editable.field->chipText(*year), QStringLiteral("Date"));
    EXPECT_EQ(palette.field->optionMenu(0), nullptr);
    EXPECT_TRUE(palette.field->arrowRect(0).isEmpty());

    // A press on a chip selects it, so moving on drags it.
    QTest::mousePress(palette.field->viewport(), Qt::LeftButton, {}, palette.field->chipRect(0).center());
    // A chip is a single object replacement character in the document, so this selection is
    // exactly the one chip.
    EXPECT_EQ(palette.field->textCursor().selectedText(), QString(QChar::ObjectReplacementCharacter));
    QTest::mouseRelease(palette.field->viewport(), Qt::LeftButton, {}, palette.field->chipRect(0).center());

    QSignalSpy edits(palette.field.get(), &ZRTokenSettingsField::edited);
    // The keys and the paste are sent straight to the field, so the field itself has to ignore
    // them. Its one token stays and no edit is reported.
    QTest::keyClicks(palette.field.get(), QStringLiteral("abc"));
    palette.field->paste();
    EXPECT_EQ(palette.field->value().size(), 1);
    EXPECT_EQ(edits.count(), 0);
}

// Twelve pairs of chip and text do not fit into the field's width of 420 and wrap to more than two
// lines. Setting the short text again must bring back exactly the first height, so growing leaves
// nothing behind. The waits allow for a height that is adjusted only after setValue() has
// returned.
TEST(TokenField, TheHeightFollowsTheContent)
{
    ShownField shown(new ZRTokenSettingsField);
    ZRTokenSettingsField& field = *shown.field;
    field.setValue({ QStringLiteral("short") });
    const int oneLine = field.height();
    ZRTemplate many;
    for (int i = 0; i < 12; ++i)
        many.append({ token(ZRTokenKind::Plain, "Category", "category"), QStringLiteral(" and ") });
    field.setValue(many);
    EXPECT_TRUE(waitUntil([&] { return field.height() > oneLine * 2; })) << field.height();
    field.setValue({ QStringLiteral("short") });
    EXPECT_TRUE(waitUntil([&] { return field.height() == oneLine; })) << field.height();
}

} // namespace
