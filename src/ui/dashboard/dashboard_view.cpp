/*
 * Lays out and paints the dashboard from the JSON object in m_object, working downwards with a
 * running y that each section takes and returns. The same code measures and paints: without a
 * painter it only adds up heights, which is how heightForWidth and the background fill learn the
 * size. Painting also records the amounts drawn and the rectangles of the "others" rows, and
 * mousePressEvent uses those rectangles to toggle a group. The setters change the state and
 * schedule a repaint, so the recorded data follows with the next paint.
 */
#include "ui/dashboard/dashboard_view.h"

#include "pdfview/pdf_kind_colors.h"
#include "ui/toolkit/localize.h"
#include "zimkit/count_text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Layout distances in painter units, shared by the measuring and the painting pass.
constexpr int kMargin = 20;
constexpr int kGap = 16;
constexpr int kLine = 20;
constexpr int kChartHeight = 160;

// Pixel-sized fonts scale with the painter, so a print scaled to its page keeps the proportions.
QFont sized(const QFont& base, int pixels, bool bold = false)
{
    QFont f(base);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// The font, made smaller as far as needed (down to 9 px), in which `s` fits `width`: an amount is
// never cut.
QFont fitted(QFont font, const QString& s, int width)
{
    // Relies on a font sized in pixels, as sized() returns: pixelSize() is -1 for a font set in
    // points, and the loop would then never run. A 20 px font is reduced at most 11 times.
    while (font.pixelSize() > 9 && QFontMetrics(font).horizontalAdvance(s) > width)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

// A number comes back as its literal, so an amount keeps its digits instead of passing through a
// double. Types other than number and string give an empty text.
QString text(const JsonObject& object, const QString& key)
{
    const JsonValue& v = object.value(key);
    if (v.isNumber())
        return v.numberLiteral();
    return v.type() == JsonValue::Type::String ? v.toString() : QString();
}

// Used for bar lengths only, never for printed amounts. A number stored as a string counts as 0
// here, although text() would print it.
double number(const JsonObject& object, const QString& key)
{
    const JsonValue& v = object.value(key);
    return v.isNumber() ? v.toDouble() : 0.0;
}

// Never fails, so lookups can be chained without checks. The empty fallback is static because a
// reference to it is returned. Otherwise the result refers into `object`, which must outlive it.
const JsonObject& child(const JsonObject& object, const QString& key)
{
    static const JsonObject none;
    const JsonValue& v = object.value(key);
    return v.type() == JsonValue::Type::Object ? v.toObject() : none;
}

const JsonArray& list(const JsonObject& object, const QString& key)
{
    static const JsonArray none;
    const JsonValue& v = object.value(key);
    return v.type() == JsonValue::Type::Array ? v.toArray() : none;
}

// The tax text's line breaks; its parts stay plain text.
QStringList taxLines(const QString& tax)
{
    // SkipEmptyParts drops only parts of zero length, so blank ones are removed after trimming:
    // "a<br> <br>b" splits into three parts and ends as two lines.
    QStringList lines = tax.split(QStringLiteral("<br>"), Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    return lines;
}

} // namespace

// colors() fills this by position, so the order of the members must match its two initialiser
// lists.
struct ZRDashboardView::Colors {
    QColor background, card, text, secondary, credit, debit, bar;
};

ZRDashboardView::ZRDashboardView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dashboardView"));
    // Drops go on to the window, which imports them.
    setAcceptDrops(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Colours do not affect the layout, so a repaint is enough and the geometry stays as it is.
void ZRDashboardView::setDarkMode(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    update();
    Q_EMIT contentChanged();
}

// Text that does not parse, or whose root is not an object, leaves an empty object, which paints
// as a blank area. Expanded groups are kept by name and so stay open when another object arrives.
void ZRDashboardView::setRepresentedObject(const QString& json)
{
    const std::optional<JsonValue> parsed = JsonValue::parse(QStringView(json));
    m_object = parsed && parsed->type() == JsonValue::Type::Object ? parsed->toObject() : JsonObject();
    // Until the next paint the old rectangles would still react to clicks, though they belong to
    // the previous object.
    m_othersRects.clear();
    updateGeometry();
    update();
    Q_EMIT contentChanged();
}

// Opening a group adds rows, so the needed height changes too. contentChanged is not emitted for
// this.
void ZRDashboardView::setExpanded(const QString& name, bool expanded)
{
    m_expanded.insert(name, expanded);
    updateGeometry();
    update();
}

// The shared credit and debit colours are adjusted to the background: debit is lightened on dark,
// credit is darkened on light.
ZRDashboardView::Colors ZRDashboardView::colors() const
{
    if (m_dark)
        return { QColor(0x1e, 0x1e, 0x1e), QColor(0x2b, 0x2b, 0x2b), QColor(0xf0, 0xf0, 0xf0), QColor(0xa0, 0xa0, 0xa0),
            quorvelCreditColor(), quorvelDebitColor().lighter(150), QColor(0x55, 0x55, 0x55) };
    return { QColor(0xff, 0xff, 0xff), QColor(0xf4, 0xf4, 0xf4), QColor(0x20, 0x20, 0x20), QColor(0x70, 0x70, 0x70),
        quorvelCreditColor().darker(115), quorvelDebitColor(), QColor(0xd8, 0xd8, 0xd8) };
}

// Labels come from the "strings" object inside the JSON; a missing key gives an empty label.
QString ZRDashboardView::caption(const char* key) const
{
    return text(child(m_object, "strings"), QString::fromLatin1(key));
}

// The cast is sound because paintDashboard changes members only when it has a painter. Any new
// write to a member there, or in the section painters, must stay behind the same check.
int ZRDashboardView::heightForWidth(int width) const
{
    return const_cast<ZRDashboardView*>(this)->paintDashboard(nullptr, width);
}

QSize ZRDashboardView::sizeHint() const { return QSize(640, heightForWidth(640)); }

void ZRDashboardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // paintDashboard fills only the height it uses, so the whole widget is filled first in case it
    // is taller.
    painter.fillRect(rect(), colors().background);
    paintDashboard(&painter, width());
}

void ZRDashboardView::mousePressEvent(QMouseEvent* event)
{
    // The widget paints its dashboard from its own origin, so the recorded rectangles can be
    // compared with the event position directly. A press outside them goes to QWidget, which
    // ignores it and so lets it reach the parent.
    for (auto it = m_othersRects.cbegin(); it != m_othersRects.cend(); ++it)
        if (it.value().contains(event->position().toPoint())) {
            setExpanded(it.key(), !isExpanded(it.key()));
            event->accept();
            return;
        }
    QWidget::mousePressEvent(event);
}

int ZRDashboardView::paintDashboard(QPainter* p, int width)
{
    const Colors c = colors();
    if (p) {
        // The background has to be drawn before the content, yet its height is known only after
        // layout, hence a measuring pass first. The nested call has no painter, so the recursion
        // stops there.
        const int used = paintDashboard(nullptr, width);
        p->save();
        p->fillRect(QRect(0, 0, width, used), c.background);
        // Each paint starts a new list; paintGroups appends to the same one.
        m_figures.clear();
    }
    auto draw = [&](const QFont& f, const QColor& color, const QRect& r, int flags, const QString& s) {
        if (!p)
            return;
        p->setFont(f);
        p->setPen(color);
        p->drawText(r, flags | Qt::TextSingleLine, s);
    };
    // Draws an amount: the font shrinks to the room instead of the text being shortened, and the
    // result is recorded for figures().
    auto figure = [&](const QFont& f, const QColor& color, const QRect& r, int flags, const QString& s) {
        if (!p)
            return;
        const QFont font = fitted(f, s, r.width());
        m_figures.append({ s, r, font });
        draw(font, color, r, flags, s);
    };
    const QFont base = QWidget::font();
    // For width 640 this is 600. Widths below 240 are laid out as if they were 240, so the content
    // then runs past the right edge.
    const int inner = std::max(200, width - 2 * kMargin);
    int y = kMargin;
    if (m_object.isEmpty()) {
        // This early return has to undo the save() above as well. The height of an empty dashboard
        // is the two margins, 40.
        if (p)
            p->restore();
        return y + kMargin;
    }

    // Heading: the node's title, the span and the count.
    const QString title = text(m_object, "title");
    if (!title.isEmpty()) {
        draw(sized(base, 22, true), c.text, QRect(kMargin, y, inner, 30), Qt::AlignLeft | Qt::AlignVCenter, title);
        y += 32;
    }
    const QString minDate = text(m_object, "minDate"), maxDate = text(m_object, "maxDate");
    const QString span = minDate == maxDate ? minDate : QStringLiteral("%1 – %2").arg(minDate, maxDate);
    // All three values go into one arg() call, so a percent sign and digit inside one of them is
    // not taken for a placeholder. A missing count is shown as 0.
    draw(sized(base, 13), c.secondary, QRect(kMargin, y, inner, kLine), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("%1  ·  %2  ·  %3")
            .arg(caption("Info"),
                lcCount(QStringLiteral("%d document"), QStringLiteral("%d documents"),
                    m_object.value(QStringLiteral("count")).toInt64().value_or(0)),
                span));
    y += kLine + kGap / 2;

    // Totals of all documents.
    const QString currency = text(m_object, "currency");
    const struct {
        QString label, value;
    } totals[] = { { caption("Total"), text(m_object, "gross") }, { caption("Net"), text(m_object, "net") } };
    const int third = inner / 3;
    for (int i = 0; i < 2; ++i) {
        draw(sized(base, 12), c.secondary, QRect(kMargin + i * third, y, third, kLine), Qt::AlignLeft, totals[i].label);
        // Trimming removes the blank that is left over when there is no currency.
        figure(sized(base, 20, true), c.text, QRect(kMargin + i * third, y + kLine, third - kGap / 2, 28),
            Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1 %2").arg(totals[i].value, currency).trimmed());
    }
    draw(sized(base, 12), c.secondary, QRect(kMargin + 2 * third, y, third, kLine), Qt::AlignLeft, caption("Tax"));
    const QStringList allTax = taxLines(text(m_object, "tax"));
    // The first line is large and bold, the rest small. This column is inner - 2 * third wide, so
    // it also takes the pixels lost in the division by three.
    for (int i = 0; i < allTax.size(); ++i)
        figure(sized(base, i == 0 ? 20 : 13, i == 0), c.text,
            QRect(kMargin + 2 * third, y + kLine + i * 24, inner - 2 * third, 28), Qt::AlignLeft | Qt::AlignVCenter,
            allTax[i]);
    // No tax line or a single one takes 20 + 28 = 48, three lines take 20 + 72 = 92. The minimum
    // of 28 leaves room for the gross and net figures beside them.
    y += kLine + std::max(28, int(allTax.size()) * 24);
    // The totals leave out documents that cannot be converted; say how many.
    const QString unconverted = text(m_object, "unconverted");
    if (!unconverted.isEmpty()) {
        draw(sized(base, 12), c.secondary, QRect(kMargin, y + kGap / 2, inner, kLine), Qt::AlignLeft, unconverted);
        y += kGap / 2 + kLine;
    }
    y += kGap;

    // The two sides.
    const int half = (inner - kGap) / 2;
    // The columns differ in length, so the chart starts below the longer one. With inner at 600
    // each column is 292 wide, and the second starts at x = 328.
    int bottom = y;
    for (int side = 0; side < 2; ++side) {
        const QString key = side == 0 ? QStringLiteral("credit") : QStringLiteral("debit");
        const JsonObject& s = child(m_object, key);
        const int x = kMargin + side * (half + kGap);
        const QColor accent = side == 0 ? c.credit : c.debit;
        int sy = y;
        if (p) {
            p->setPen(Qt::NoPen);
            p->setBrush(accent);
            p->drawRect(QRect(x, sy, 4, 46));
        }
        draw(sized(base, 13, true), accent, QRect(x + 10, sy, half - 10, kLine), Qt::AlignLeft,
            QStringLiteral("%1 (%2)").arg(caption(side == 0 ? "Credit" : "Debit"), text(s, "count")));
        figure(sized(base, 18, true), c.text, QRect(x + 10, sy + kLine, half - 10, 26),
            Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1 %2").arg(text(s, "gross"), currency).trimmed());
        sy += 50;
        figure(sized(base, 12), c.secondary, QRect(x, sy, half, kLine), Qt::AlignLeft,
            QStringLiteral("%1: %2").arg(caption("Net"), text(s, "net")));
        sy += kLine;
        const QStringList sideTax = taxLines(text(s, "tax"));
        for (const QString& line : sideTax) {
            figure(sized(base, 12), c.secondary, QRect(x, sy, half, kLine), Qt::AlignLeft,
                QStringLiteral("%1: %2").arg(caption("Tax"), line));
            sy += kLine;
        }
        sy += kGap / 2;
        // The name built here, such as "credit.category", is the key for the expanded state and
        // the click rectangle, and its prefix selects the colour in paintGroups.
        sy = paintGroups(p, c, x, sy, half, key + QStringLiteral(".category"),
            caption(side == 0 ? "Categories (Credit)" : "Categories (Debit)"), list(s, "category"));
        sy = paintGroups(p, c, x, sy, half, key + QStringLiteral(".contact"),
            caption(side == 0 ? "Contacts (Credit)" : "Contacts (Debit)"), list(s, "contact"));
        bottom = std::max(bottom, sy);
    }
    y = bottom + kGap;
    y = paintChart(p, c, kMargin, y, inner) + kGap;
    y = paintTags(p, c, kMargin, y, inner);
    if (p)
        p->restore();
    return y + kMargin;
}

// Paints one list of groups in array order and returns the y below it. An entry's "mode" decides
// its look: "others" is the row that toggles, "next" entries appear only while the list is open,
// and "unassigned" is drawn in muted colours.
int ZRDashboardView::paintGroups(QPainter* p, const Colors& c, int x, int y, int width, const QString& name,
    const QString& heading, const JsonArray& entries)
{
    const QFont base = QWidget::font();
    auto draw = [&](const QFont& f, const QColor& color, const QRect& r, int flags, const QString& s) {
        if (!p)
            return;
        p->setFont(f);
        p->setPen(color);
        p->drawText(r, flags | Qt::TextSingleLine, p->fontMetrics().elidedText(s, Qt::ElideRight, r.width()));
    };
    // Without this, a list that no longer has an "others" row would keep its old click area.
    if (p)
        m_othersRects.remove(name);
    draw(sized(base, 12, true), c.secondary, QRect(x, y, width, kLine), Qt::AlignLeft, heading);
    y += kLine;
    double largest = 0;
    // "next" entries are left out of the scale even when they are visible, so opening the list
    // does not resize the other bars.
    for (const JsonValue& e : entries)
        if (e.type() == JsonValue::Type::Object && text(e.toObject(), "mode") != QLatin1String("next"))
            largest = std::max(largest, std::abs(number(e.toObject(), "value")));
    const bool open = isExpanded(name);
    const QColor accent = name.startsWith(QLatin1String("credit")) ? c.credit : c.debit;
    for (const JsonValue& e : entries) {
        if (e.type() != JsonValue::Type::Object)
            continue;
        const JsonObject& entry = e.toObject();
        const QString mode = text(entry, "mode");
        if (mode == QLatin1String("next") && !open)
            continue;
        const int indent = mode == QLatin1String("next") ? 14 : 0;
        const QRect row(x + indent, y, width - indent, kLine);
        if (p && largest > 0) {
            // The sign is dropped, so a negative value gets a bar too: -50 against a largest of
            // 200 fills a quarter of the row, 73 of 292 pixels. The cap at 1.0 below matters for
            // "next" entries, which may exceed the largest value because they were not counted in
            // it.
            const double share = std::abs(number(entry, "value")) / largest;
            QColor fill = mode == QLatin1String("unassigned") ? c.bar : accent;
            fill.setAlphaF(mode == QLatin1String("next") ? 0.25 : 0.4);
            p->fillRect(QRect(row.x(), row.y() + 2, int(row.width() * std::min(1.0, share)), kLine - 4), fill);
        }
        QString title = text(entry, "title");
        if (mode == QLatin1String("others")) {
            title = QStringLiteral("%1 %2").arg(open ? QStringLiteral("▾") : QStringLiteral("▸"), title);
            // The whole row is clickable, not just the arrow.
            if (p)
                m_othersRects.insert(name, row);
        }
        const QString sum = text(entry, "sum");
        // The sum takes the room it needs (up to half the row); the title is shortened instead.
        const QFont sumFont = sized(base, 12);
        // In a row 292 wide, a sum measuring 90 gets 98, a very short one gets 60, and none gets
        // more than 146. Beyond that fitted() reduces the font.
        const int sumWidth = std::min(row.width() / 2, std::max(60, QFontMetrics(sumFont).horizontalAdvance(sum) + 8));
        draw(sized(base, 12, mode == QLatin1String("others")),
            mode == QLatin1String("unassigned") ? c.secondary : c.text, row.adjusted(4, 0, -sumWidth - 4, 0),
            Qt::AlignLeft | Qt::AlignVCenter, title);
        const QRect sumRoom(row.right() - sumWidth, row.y(), sumWidth - 4, kLine);
        // Drawn without the local draw(), which would shorten a long amount with an ellipsis.
        if (p) {
            const QFont font = fitted(sumFont, sum, sumRoom.width());
            m_figures.append({ sum, sumRoom, font });
            p->setFont(font);
            p->setPen(c.text);
            p->drawText(sumRoom, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, sum);
        }
        y += kLine;
    }
    return y + kGap / 2;
}

// The height returned does not depend on the data: heading 20, chart 160 and labels 20, so
// measuring can skip the drawing entirely.
int ZRDashboardView::paintChart(QPainter* p, const Colors& c, int x, int y, int width)
{
    const QFont base = QWidget::font();
    const JsonObject& chart = child(m_object, "barChart");
    const JsonArray& labels = list(chart, "labels");
    const JsonArray& items = list(chart, "items");
    if (p) {
        p->setFont(sized(base, 12, true));
        p->setPen(c.secondary);
        p->drawText(QRect(x, y, width, kLine), Qt::AlignLeft, text(chart, "title"));
    }
    y += kLine;
    // At least one slot, so that a chart without labels does not divide by zero.
    const int n = std::max<int>(1, int(labels.size()));
    const int slot = width / n;
    double largest = 0;
    // Credit and debit share one scale, so their bars can be compared with each other and across
    // slots.
    for (const JsonValue& item : items)
        if (item.type() == JsonValue::Type::Object)
            largest = std::max({ largest, std::abs(number(item.toObject(), "creditValue")),
                std::abs(number(item.toObject(), "debitValue")) });
    if (p) {
        p->fillRect(QRect(x, y, width, kChartHeight), c.card);
        // Items are matched to labels by index; those beyond the last label have no slot and are
        // skipped.
        for (int i = 0; i < int(items.size()) && i < n; ++i) {
            if (items[size_t(i)].type() != JsonValue::Type::Object)
                continue;
            const JsonObject& item = items[size_t(i)].toObject();
            // With 12 labels in a width of 600 a slot is 50 and a bar 22, so the pair starts 3
            // pixels into its slot. The limits keep bars visible in narrow slots and from growing
            // too broad when there are few labels.
            const int barWidth = std::clamp((slot - 6) / 2, 2, 36);
            const int x0 = x + i * slot + (slot - 2 * barWidth) / 2;
            const int base0 = y + kChartHeight - 4;
            const int room = kChartHeight - 12;
            const struct {
                double value;
                QColor color;
                int left;
            } bars[] = { { number(item, "creditValue"), c.credit, x0 },
                { number(item, "debitValue"), c.debit, x0 + barWidth } };
            for (const auto& bar : bars) {
                // The largest value reaches the full 148 pixels and half of it 74. Negative values
                // also grow upwards, and when all values are zero the height is 0 instead of a
                // division by zero.
                const int h = largest > 0 ? int(std::round(room * std::abs(bar.value) / largest)) : 0;
                p->fillRect(QRect(bar.left, base0 - h, barWidth - 1, h), bar.color);
            }
        }
        p->setFont(sized(base, 11));
        p->setPen(c.secondary);
        for (int i = 0; i < int(labels.size()); ++i) {
            const JsonValue& label = labels[size_t(i)];
            p->drawText(QRect(x + i * slot, y + kChartHeight + 2, slot, kLine), Qt::AlignHCenter | Qt::TextSingleLine,
                label.isNumber() ? label.numberLiteral() : label.toString());
        }
    }
    return y + kChartHeight + kLine;
}

// Without tags the section takes no room, not even for its heading, and y comes back unchanged.
// Otherwise the table has four equal columns, in which text that is too long ends in an ellipsis.
int ZRDashboardView::paintTags(QPainter* p, const Colors& c, int x, int y, int width)
{
    const JsonArray& tags = list(m_object, "tags");
    if (tags.empty())
        return y;
    const QFont base = QWidget::font();
    auto draw = [&](const QFont& f, const QColor& color, const QRect& r, int flags, const QString& s) {
        if (!p)
            return;
        p->setFont(f);
        p->setPen(color);
        p->drawText(r, flags | Qt::TextSingleLine, p->fontMetrics().elidedText(s, Qt::ElideRight, r.width()));
    };
    const int column = width / 4;
    draw(sized(base, 12, true), c.secondary, QRect(x, y, column, kLine), Qt::AlignLeft, caption("Tags"));
    draw(sized(base, 12, true), c.credit, QRect(x + column, y, column, kLine), Qt::AlignRight, caption("Credit"));
    draw(sized(base, 12, true), c.debit, QRect(x + 2 * column, y, column, kLine), Qt::AlignRight, caption("Debit"));
    draw(sized(base, 12, true), c.secondary, QRect(x + 3 * column, y, column, kLine), Qt::AlignRight,
        caption("Combined"));
    y += kLine;
    for (const JsonValue& e : tags) {
        // An entry that is not an object leaves no blank row, because y advances only after a row
        // is drawn.
        if (e.type() != JsonValue::Type::Object)
            continue;
        const JsonObject& tag = e.toObject();
        draw(sized(base, 12), c.text, QRect(x, y, column, kLine), Qt::AlignLeft, text(tag, "title"));
        draw(sized(base, 12), c.text, QRect(x + column, y, column, kLine), Qt::AlignRight, text(tag, "creditSum"));
        draw(sized(base, 12), c.text, QRect(x + 2 * column, y, column, kLine), Qt::AlignRight, text(tag, "debitSum"));
        draw(sized(base, 12, true), c.text, QRect(x + 3 * column, y, column, kLine), Qt::AlignRight, text(tag, "sum"));
        y += kLine;
    }
    return y;
}
