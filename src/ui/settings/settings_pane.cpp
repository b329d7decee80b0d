#include "ui/settings/settings_pane.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The first widget of a section's content, whose text line the label sits on, and how far below
// the content's top it starts (the top margins of the layouts on the way).
QWidget* firstLineWidget(QWidget* content, int* top)
{
    QWidget* widget = content;
    *top = 0;
    while (widget && widget->layout() && widget->layout()->count() > 0) {
        QWidget* first = nullptr;
        int margin = widget->layout()->contentsMargins().top();
        for (int i = 0; i < widget->layout()->count() && !first; ++i) {
            QLayoutItem* item = widget->layout()->itemAt(i);
            if (item->widget())
                first = item->widget();
            else if (QLayout* nested = item->layout()) {
                margin += nested->contentsMargins().top();
                for (int j = 0; j < nested->count() && !first; ++j)
                    first = nested->itemAt(j)->widget();
            }
        }
        if (!first || first == widget)
            break;
        *top += margin;
        widget = first;
    }
    return widget;
}

// The distance from a widget's top to its text baseline, as drawn by the style.
int baselineOf(QWidget* widget)
{
    const QFontMetrics metrics(widget->font());
    const int height = widget->sizeHint().height();
    // Controls centre their one text line vertically.
    return (height - metrics.height()) / 2 + metrics.ascent();
}

} // namespace

ZRSettingsContainer::ZRSettingsContainer(int contentWidth, QWidget* parent)
    : QWidget(parent)
    , m_contentWidth(contentWidth)
    , m_grid(new QGridLayout)
{
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(m_grid);
    outer->addStretch(1);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(18);
    m_grid->setColumnStretch(1, 1);
    setFixedWidth(contentWidth);
}

void ZRSettingsContainer::addSection(const QString& title, QWidget* content)
{
    auto* label = new QLabel(title + QLatin1Char(':'));
    addSection(label, content);
}

void ZRSettingsContainer::addSection(QWidget* label, QWidget* content)
{
    label->setParent(this);
    content->setParent(this);
    place(label, content);
}

void ZRSettingsContainer::place(QWidget* label, QWidget* content)
{
    // Both sit at the top of their row; the label moves down until the baselines meet.
    int top = 0;
    QWidget* first = firstLineWidget(content, &top);
    const int offset = top + baselineOf(first) - baselineOf(label);
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, std::max(0, offset), 0, 0);
    column->addWidget(label, 0, Qt::AlignRight | Qt::AlignTop);
    column->addStretch(1);
    if (offset < 0)
        content->setContentsMargins(0, -offset, 0, 0);
    m_grid->addWidget(holder, m_rows, 0, Qt::AlignRight | Qt::AlignTop);
    m_grid->addWidget(content, m_rows, 1, Qt::AlignTop);
    ++m_rows;
}
