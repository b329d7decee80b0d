/*
 * Makes the widgets for editing a list of tax rates: a chip for a rate already in the list, and a
 * field with a button for adding one. No rates are kept here; the callbacks passed in do the
 * adding and removing. Both callbacks are called without a test for empty, so callers must supply
 * them.
 */
#include "ui/settings/tax_rate_chip.h"

#include "settings/tax_rate.h"
#include "ui/toolkit/icons.h"
#include "ui/toolkit/localize.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

// The number and the percent sign are joined by a thin space (U+2009), so a comparison with a
// chip's text must use that character too.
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
            // The weak pointer covers a parent that is null or already destroyed; the click then
            // does nothing. The queued call takes its own copy of `remove`, so it does not depend
            // on the chip still existing when it runs.
            if (parent)
                QMetaObject::invokeMethod(
                    parent.data(), [remove] { remove(); }, Qt::QueuedConnection);
        });
    layout->addWidget(button);
    // Measured only now that the text and button are in the layout. Half the height makes the ends
    // round: a chip 24 pixels high gets a radius of 12.
    const int radius = chip->sizeHint().height() / 2;
    // The rules select by object name, so the chip's background is not repeated on the label and
    // button inside it.
    chip->setStyleSheet(QStringLiteral("#taxRateChip { background: rgba(128,128,128,51); border-radius: %1px; }"
                                       "#taxRateChipRemove { border: none; padding: 0; }")
                            .arg(radius));
    return chip;
}

namespace {

// An event filter that runs a callback when Return or the keypad's Enter is pressed in the watched
// widget.
class ReturnAdds : public QObject {
public:
    ReturnAdds(QObject* parent, std::function<void()> add)
        : QObject(parent)
        , m_add(std::move(add))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                m_add();
                // Consumes the key, so it neither reaches the field nor travels on to a
                // surrounding dialog, where it could press the default button.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_add;
};

} // namespace

ZRTaxRateEntry zrMakeTaxRateEntry(QWidget* box, std::function<void()> add)
{
    ZRTaxRateEntry entry;
    entry.field = new QLineEdit(box);
    entry.field->setObjectName(QStringLiteral("newTaxRate"));
    entry.field->setPlaceholderText(localizedText(QStringLiteral("s.taxRatesPlaceholder")));
    // Room for eleven digits in the field's own font, so the width follows the font size.
    entry.field->setFixedWidth(entry.field->fontMetrics().horizontalAdvance(QStringLiteral("00000000000")));
    // The filter belongs to the field and goes with it. It gets a copy of `add`, because the
    // original is moved into the button's connection further down; the two steps cannot be
    // swapped.
    entry.field->installEventFilter(new ReturnAdds(entry.field, add));
    entry.add = new QToolButton(box);
    entry.add->setObjectName(QStringLiteral("addTaxRate"));
    entry.add->setIcon(zrIcon(QStringLiteral("list-add")));
    entry.add->setAutoRaise(true);
    entry.add->setToolTip(localizedText(QStringLiteral("new.addTaxRate")));
    QObject::connect(entry.add, &QToolButton::clicked, box, std::move(add));
    // Both widgets are children of `box`, but neither has been put into a layout here; that is
    // left to the caller.
    return entry;
}
