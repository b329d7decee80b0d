// The dashboard's pictures, painted from its JSON object alone: the heading with the span and the
// count, the totals, the credit and debit columns with their largest categories and contacts, the
// chart by month or year and the tag sums. Texts are drawn as plain text (the tax text's "<br>"
// only splits lines), so nothing in a title can run or format anything. "Others" opens and closes
// the entries folded into it. GUI thread.
#pragma once

#include "foundation/json_value.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QRect>
#include <QWidget>

class QPainter;

class ZRDashboardView : public QWidget {
    Q_OBJECT
public:
    explicit ZRDashboardView(QWidget* parent = nullptr);

    /// Light or dark colours for the next paint.
    void setDarkMode(bool dark);
    bool darkMode() const { return m_dark; }
    /// Shows the object of this JSON text; text that is no JSON object shows nothing.
    void setRepresentedObject(const QString& json);
    const JsonObject& representedObject() const { return m_object; }

    /// Paints the whole dashboard at `width` from the top of `painter` (none: only measures);
    /// answers the height used.
    int paintDashboard(QPainter* painter, int width);
    /// The height the dashboard needs at `width`.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

    /// Whether the "Others" entry of a group list ("credit.category", "debit.contact", …) is open.
    bool isExpanded(const QString& list) const { return m_expanded.value(list); }
    void setExpanded(const QString& list, bool expanded);
    /// Where the last paint drew the "Others" entry of a list (empty when it drew none).
    QRect othersRect(const QString& list) const { return m_othersRects.value(list); }

    /// An amount as the last paint drew it: its text, the room it had and the font it got.
    struct Figure {
        QString text;
        QRect room;
        QFont font;
    };
    /// The amounts of the last paint (totals, sides, tax lines, group sums), in drawing order.
    const QList<Figure>& figures() const { return m_figures; }

Q_SIGNALS:
    /// Another object or colour was set.
    void contentChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Colors;
    Colors colors() const;
    int paintGroups(QPainter* p, const Colors& c, int x, int y, int width, const QString& list, const QString& caption,
        const JsonArray& entries);
    int paintChart(QPainter* p, const Colors& c, int x, int y, int width);
    int paintTags(QPainter* p, const Colors& c, int x, int y, int width);
    QString caption(const char* key) const;

    JsonObject m_object;
    bool m_dark = false;
    QHash<QString, bool> m_expanded;
    QHash<QString, QRect> m_othersRects;
    QList<Figure> m_figures;
};
