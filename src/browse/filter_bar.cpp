/*
 * Holds the menus and choices of the filter buttons and combines them into one predicate for the
 * list. updateFilters first hides the button that matches the kind of the selected node, then
 * rebuilds each menu for the given moment and the records in the context. Each rebuild ends by
 * choosing entry 0, the one without a predicate, so a new node clears the earlier choices. Both
 * these resets and outside choices go through ZRFilterBar::choose, which emits choiceChanged;
 * predicate() reads the state the buttons hold.
 */
#include "browse/filter_bar.h"

#include "browse/period_predicates.h"
#include "browse/tree_factory.h"
#include "browse/tree_object.h"
#include "model/context_helpers.h"
#include "model/date_period_names.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "zimkit/date.h"
#include "zimkit/string.h"

#include <QCollator>
#include <QLocale>

#include <cmath>

namespace {

const QString kDocType = QStringLiteral("doctype");

Predicate isTrue(const QString& key) { return Predicate::equal(key, true); }
Predicate isNotTrue(const QString& key) { return Predicate::notEqual(key, true); }

} // namespace

// An entry without a predicate reads "All" in the menu and keeps the given title as the caption
// the button shows while it is chosen. An empty title adds nothing, so a menu index need not match
// the position in the list the entries came from.
void ZRFilterButtonState::addItem(const QString& title, const std::optional<Predicate>& predicate)
{
    if (title.isEmpty())
        return;
    if (predicate)
        m_menu.append({ title, predicate, QString(), false });
    else
        m_menu.append({ lc(QStringLiteral("All")), std::nullopt, title, false });
}

// A separator takes up an index like any entry: in the period menu "All" is 0, the separator 1 and
// "Today" 2.
void ZRFilterButtonState::addSeparator() { m_menu.append({ QString(), std::nullopt, QString(), true }); }

// Returns false and leaves the state alone for an index outside the menu or on a separator.
bool ZRFilterButtonState::choose(int index)
{
    if (index < 0 || index >= m_menu.size() || m_menu[index].separator)
        return false;
    const ZRFilterMenuItem& item = m_menu[index];
    m_predicate = item.predicate;
    m_on = item.predicate.has_value();
    // The "All" entry shows its caption, so an unused button still says what it filters, as in
    // "Period ▾" rather than "All ▾".
    m_title = (item.predicate ? item.title : item.caption) + QStringLiteral(" \u25BE");
    return true;
}

ZRFilterBar::ZRFilterBar(ObjectContext* moc, QObject* parent)
    : QObject(parent)
    , m_moc(moc)
{
}

// Signals after the state has changed, so a receiver can read it at once. Choosing the current
// entry again signals too.
bool ZRFilterBar::choose(Button b, int index)
{
    if (!m_buttons[size_t(b)].choose(index))
        return false;
    Q_EMIT choiceChanged(b);
    return true;
}

// Visibility is set for all buttons before the first menu is rebuilt, because each rebuild signals
// and a receiver may call predicate(), which skips hidden buttons. A null node matches none of the
// casts and leaves every button visible.
void ZRFilterBar::updateFilters(const ZRTreeObject* node, const QDateTime& now)
{
    m_buttons[Period].setHidden(dynamic_cast<const ZRJournalTreeObject*>(node) != nullptr);
    m_buttons[Category].setHidden(dynamic_cast<const ZRCategoryTreeObject*>(node) != nullptr);
    m_buttons[Contact].setHidden(dynamic_cast<const ZRContactTreeObject*>(node) != nullptr);
    m_buttons[Tag].setHidden(dynamic_cast<const ZRTagTreeObject*>(node) != nullptr);
    m_buttons[Features].setHidden(false);
    showPeriod(now);
    showRecords(Category, QStringLiteral("Category"), CategorySchema::schemaEntityName(), QStringLiteral("category"));
    showRecords(Contact, QStringLiteral("Contact"), ContactSchema::schemaEntityName(), QStringLiteral("contact"));
    showRecords(Tag, QStringLiteral("Tag"), TagSchema::schemaEntityName(), QStringLiteral("tagsJson"));
    showAmount();
}

// The visible buttons' choices are joined by AND. None chosen gives nullopt, which
// zrDocumentListPredicate leaves out.
std::optional<Predicate> ZRFilterBar::predicate() const
{
    QList<Predicate> parts;
    for (const ZRFilterButtonState& b : m_buttons)
        if (!b.isHidden() && b.representedObject())
            parts.append(*b.representedObject());
    if (parts.isEmpty())
        return std::nullopt;
    return Predicate::all(parts);
}

// False without a context or when the settings record is not found.
bool ZRFilterBar::paymentDateSignificant() const
{
    const SettingsSchema* shared = m_moc ? SettingsSchema::qvGetRecordWithMoc(m_moc, SettingsSchema::kUid) : nullptr;
    return shared && shared->sPaymentDateSignificant();
}

void ZRFilterBar::showPeriod(const QDateTime& now)
{
    ZRFilterButtonState& b = m_buttons[Period];
    b.clearMenu();
    b.addItem(lc(QStringLiteral("Period")));
    b.addSeparator();
    // The relative periods always test the document's date.
    const QDateTime today = dayStart(now);
    // The day start is taken again after the shift, so the bound stays at the start of a day.
    const QDateTime tomorrow = dayStart(dateByAddingDays(today, 1, 0, 0));
    const QDateTime yesterday = dayStart(dateByAddingDays(today, -1, 0, 0));
    // Only a lower bound: documents dated in the future match too. With today 31 March, "30 days"
    // starts on 1 March.
    const auto since = [](const QDateTime& start) {
        return Predicate::compare(QStringLiteral("date"), Predicate::Op::GreaterOrEqual, start);
    };
    b.addItem(lc(QStringLiteral("Today")), qvBetweenWithStart(today, tomorrow, false));
    b.addItem(lc(QStringLiteral("Yesterday")), qvBetweenWithStart(yesterday, today, false));
    b.addSeparator();
    b.addItem(lc(QStringLiteral("30 days")), since(dayStart(dateByAddingDays(today, -30, 0, 0))));
    b.addItem(lc(QStringLiteral("90 days")), since(dayStart(dateByAddingDays(today, -90, 0, 0))));
    // The numbers after the date are days, months and years, so this goes back one calendar year.
    b.addItem(lc(QStringLiteral("12 months")), since(dayStart(dateByAddingDays(today, 0, 0, -1))));
    addTimeStepMenuItems(b, now, 1);
    addTimeStepMenuItems(b, now, 3);
    b.addSeparator();
    const bool payment = paymentDateSignificant();
    const int year = yearOfCommonEra(now);
    // The current year and the two before it: 2024, 2023, 2022 for a date in 2024.
    for (int y = year; y > year - 3; --y)
        b.addItem(QString::number(y), predicateWithYear(y, payment));
    choose(Period, 0);
}

// Adds four periods of stepMode months, newest first, beginning with the one that holds now. From
// 15 May, step 1 gives May, April, March and February; step 3 uses 15 May, 15 February, 15
// November and 15 August, one date in each quarter.
void ZRFilterBar::addTimeStepMenuItems(ZRFilterButtonState& button, const QDateTime& now, int stepMode) const
{
    button.addSeparator();
    const bool payment = paymentDateSignificant();
    QDateTime date = now;
    for (int i = 0; i < 4; ++i) {
        button.addItem(zrTitleForDate(date, stepMode), predicateForDate(date, stepMode, payment));
        date = dateByAddingDays(date, 0, -stepMode, 0);
    }
}

// Lists the active records of one entity, each entry testing the document's key against the
// record's uid, so records with equal titles stay separate choices. Without a context, or when the
// fetch fails, only "All" and the separator remain.
void ZRFilterBar::showRecords(Button which, const QString& caption, const QString& entity, const QString& key)
{
    ZRFilterButtonState& b = m_buttons[size_t(which)];
    b.clearMenu();
    b.addItem(lc(caption));
    b.addSeparator();
    struct Entry {
        QString title;
        QString uid;
    };
    std::vector<Entry> entries;
    if (m_moc) {
        const auto records = qvFetch(m_moc, entity, [](FetchRequest& r) {
            r.predicate = ZRTreeFactory::activePredicate();
            r.propertiesToFetch = { QStringLiteral("title"), QStringLiteral("uid") };
        });
        if (records)
            for (const ManagedObject* o : *records)
                entries.push_back({ o->textValue(QStringLiteral("title")), o->textValue(QStringLiteral("uid")) });
    }
    // By title, ignoring case, in the user's language, as the sidebar lists them.
    QCollator collator { QLocale() };
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entries.begin(), entries.end(),
        [&](const Entry& l, const Entry& r) { return collator.compare(l.title, r.title) < 0; });
    // A document can carry several tags under its key, so a tag is tested as a flag among them;
    // category and contact are single links compared whole.
    for (const Entry& e : entries)
        b.addItem(e.title, which == Tag ? Predicate::hasFlag(key, e.uid) : Predicate::equal(key, e.uid));
    choose(which, 0);
}

// The button holds one predicate at a time, so entries of different groups, such as "Starred" and
// "Paid", cannot be combined.
void ZRFilterBar::showAmount()
{
    ZRFilterButtonState& b = m_buttons[Features];
    b.clearMenu();
    b.addItem(lc(QStringLiteral("Features")));
    b.addSeparator();
    // Credit, debit and both payment entries require an empty doctype, so a record that has one
    // appears under "filter.documents" and in none of those four.
    const Predicate noType = Predicate::isNull(kDocType);
    b.addItem(lc(QStringLiteral("filter.documents")), Predicate::notEqual(kDocType, QVariant()));
    b.addItem(lc(QStringLiteral("filter.credit")), Predicate::all({ isTrue(QStringLiteral("credit")), noType }));
    b.addItem(lc(QStringLiteral("filter.debit")), Predicate::all({ isNotTrue(QStringLiteral("credit")), noType }));
    b.addSeparator();
    b.addItem(lc(QStringLiteral("Starred")), isTrue(QStringLiteral("star")));
    b.addItem(lc(QStringLiteral("Not Starred")), isNotTrue(QStringLiteral("star")));
    b.addSeparator();
    b.addItem(lc(QStringLiteral("Paid")),
        Predicate::all({ Predicate::notEqual(QStringLiteral("paymentDate"), QVariant()), noType }));
    b.addItem(lc(QStringLiteral("Not Paid/filter")),
        Predicate::all({ Predicate::isNull(QStringLiteral("paymentDate")), noType }));
    b.addSeparator();
    b.addItem(lc(QStringLiteral("Confirmed")), isTrue(QStringLiteral("confirmed")));
    b.addItem(lc(QStringLiteral("Not Confirmed")), isNotTrue(QStringLiteral("confirmed")));
    choose(Features, 0);
}

// Gives the left edge of each button, one entry per width in the same order. A missing width
// yields no edge and takes no space or gap. Widths 50.5, none and 40 give 0, none and 57, since
// 50.5 plus the gap of 6 is 56.5, rounded up to a whole position.
QList<std::optional<double>> ZRFilterBar::layoutEdges(const QList<std::optional<double>>& widths)
{
    QList<std::optional<double>> edges;
    double x = 0;
    for (const std::optional<double>& w : widths) {
        if (!w) {
            edges.append(std::nullopt);
            continue;
        }
        edges.append(x);
        x = std::round(x + *w + 6.0); // std::round takes halves away from zero
    }
    return edges;
}
