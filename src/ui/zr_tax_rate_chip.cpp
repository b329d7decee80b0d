/*
 * Builds the small rounded label that shows a tax rate with a remove button. The chip changes no
 * data itself: a click passes control to the caller's callback through the parent widget's event
 * queue.
 */
#include "ui/zr_tax_rate_chip.h"

#include "settings/tax_rate.h"
#include "ui/zr_icons.h"
#include "ui/zr_localize.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

// U+2009 is a thin space, set between the number and the percent sign.
QString zrTaxRateChipText(double rate) { return formatTaxRate(rate) + QChar(0x2009) + QLatin1Char('%'); }

QWidget* zrMakeTaxRateChip(const QString& text, QWidget* parent, std::function<void()> remove)
{
    auto* chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("taxRateChip"));
    chip->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(8, 3, 4, 3);
    layout->setSpacing(4);
    auto* label = new QLabel(text, chip);
    label->setObjectName(QStringLiteral("taxRateChipText"));
    layout->addWidget(label);
    auto* button = new QToolButton(chip);
    button->setObjectName(QStringLiteral("taxRateChipRemove"));
    button->setIcon(zrIcon(QStringLiteral("list-remove")));
    button->setIconSize(QSize(12, 12));
    button->setAutoRaise(true);
    button->setToolTip(localizedText(QStringLiteral("new.removeTaxRate")));
    // Queued on the parent: removing the rate rebuilds the list, which deletes this chip and its button.
    QObject::connect(
        button, &QToolButton::clicked, chip, [parent = QPointer<QWidget>(parent), remove = std::move(remove)] {
            // The queued call holds its own copy of the callback, so it outlives the chip. It runs
            // in the parent's context and is dropped if the parent is destroyed first; with a null
            // parent a click does nothing.
            if (parent)
                QMetaObject::invokeMethod(
                    parent.data(), [remove] { remove(); }, Qt::QueuedConnection);
        });
    layout->addWidget(button);
    // Measured once the label and button are in the layout, since they determine the height. Half
    // of it rounds the ends fully: a hint of 22 gives a radius of 11.
    const int radius = chip->sizeHint().height() / 2;
    chip->setStyleSheet(QStringLiteral("#taxRateChip { background: rgba(128,128,128,51); border-radius: %1px; }"
                                       "#taxRateChipRemove { border: none; padding: 0; }")
                            .arg(radius));
    return chip;
}
