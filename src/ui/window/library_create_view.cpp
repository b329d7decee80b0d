/*
 * Builds the form that edits a new library's currency and starting tax rates, puts it inside a
 * save panel, and reads the chosen path back from that panel. Edits travel in one direction: the
 * controls call the StateCreate, and its taxRatesChanged signal makes the view draw its chips
 * again. The chips are therefore never added or removed directly by a click.
 */
#include "ui/window/library_create_view.h"

#include "foundation/log.h"
#include "library/library_creation.h"
#include "library/library_package.h"
#include "library/quorvel_library.h"
#include "settings/tax_rate.h"
#include "ui/settings/tax_rate_chip.h"
#include "ui/toolkit/buttons.h"
#include "ui/toolkit/flow_layout.h"
#include "ui/toolkit/icons.h"
#include "ui/toolkit/localize.h"
#include "ui/window/library_chooser.h"
#include "zimkit/file.h"

#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

QvLibraryCreateView::QvLibraryCreateView(StateCreate* state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("libraryCreateView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    auto* header = new QLabel(localizedText(QStringLiteral("new.dialogExtensionTitle")), this);
    header->setObjectName(QStringLiteral("createViewHeader"));
    header->setAlignment(Qt::AlignCenter);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    outer->addWidget(header);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    outer->addLayout(form);

    m_currency = new ZRPopUpButton(this);
    m_currency->setObjectName(QStringLiteral("currencyPicker"));
    m_currency->addItems(knownCurrencyCodes());
    m_currency->setMaxVisibleItems(16);
    // A currency outside the known codes goes in at the top, because setCurrentText() on a box
    // that is not editable can only pick an entry that exists.
    const int index = m_currency->findText(m_state->currency());
    if (index < 0)
        m_currency->insertItem(0, m_state->currency());
    m_currency->setCurrentText(m_state->currency());
    m_currency->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Connected after the box is filled: adding items to an empty box already selects the first
    // one, and that change would overwrite the currency held by the state.
    connect(m_currency, &QComboBox::currentTextChanged, m_state, &StateCreate::setCurrency);
    auto* currencyRow = new QHBoxLayout;
    currencyRow->addWidget(m_currency);
    currencyRow->addStretch();
    form->addRow(localizedText(QStringLiteral("s.currencyLabel")), currencyRow);

    m_ratesBox = new QWidget(this);
    m_ratesBox->setObjectName(QStringLiteral("taxRates"));
    m_ratesLayout = new ZRFlowLayout(m_ratesBox, 6, 4);
    const ZRTaxRateEntry entry = zrMakeTaxRateEntry(m_ratesBox, [this] { addTaxRate(); });
    m_newTaxRate = entry.field;
    m_add = entry.add;
    form->addRow(localizedText(QStringLiteral("s.taxRatesLabel")), m_ratesBox);

    // The signal reports later changes only, so the rates the state already holds need the direct
    // call.
    connect(m_state, &StateCreate::taxRatesChanged, this, &QvLibraryCreateView::rebuildChips);
    rebuildChips();
}

// Reads the state, not the chip widgets, with the same key order and text function as
// rebuildChips(); the two must change together.
QStringList QvLibraryCreateView::chipTexts() const
{
    QStringList texts;
    for (const QString& key : m_state->taxRateKeysByRate())
        texts.append(zrTaxRateChipText(m_state->taxRates().value(key).rate));
    return texts;
}

// Makes no chip itself: the state announces the new rate and rebuildChips() answers. The test is
// for a parsed value, not for its size, so a text that parses to 0 is added too.
void QvLibraryCreateView::addTaxRate()
{
    const std::optional<double> rate = parseTaxRate(m_newTaxRate->text());
    if (!rate)
        return;
    m_state->addTaxRate(*rate);
    m_newTaxRate->clear();
}

void QvLibraryCreateView::removeTaxRate(const QString& key) { m_state->removeTaxRate(key); }

// Draws the chips anew from the state. The entry field and the button leave the layout and are
// appended again, so with two rates the order is chip, chip, field, button. Both stay alive
// meanwhile, so a half-typed rate survives the removal of another one.
void QvLibraryCreateView::rebuildChips()
{
    for (const QPointer<QWidget>& chip : m_chips)
        delete chip.data();
    m_chips.clear();
    m_ratesLayout->removeWidget(m_newTaxRate);
    m_ratesLayout->removeWidget(m_add);
    for (const QString& key : m_state->taxRateKeysByRate()) {
        // The callback holds a copy of the key, since the loop's reference is gone by the time the
        // chip is clicked.
        QWidget* chip = zrMakeTaxRateChip(
            zrTaxRateChipText(m_state->taxRates().value(key).rate), m_ratesBox, [this, key] { removeTaxRate(key); });
        m_ratesLayout->addWidget(chip);
        m_chips.append(chip);
    }
    m_ratesLayout->addWidget(m_newTaxRate);
    m_ratesLayout->addWidget(m_add);
    // Another number of chips can wrap into another number of rows, so the enclosing form has to
    // ask for the size again.
    m_ratesBox->updateGeometry();
}

QFileDialog* zrMakeCreateLibraryPanel(StateCreate* state, QWidget* parent)
{
    auto* panel = new QFileDialog(parent);
    panel->setObjectName(QStringLiteral("createLibraryPanel"));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setWindowTitle(localizedText(QStringLiteral("New Library")));
    panel->setDirectory(zrPanelStartFolder(
        debugEnabled() ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) : zrDocumentFolder()));
    panel->setDefaultSuffix(LibraryPackage::packageExtension.toString());
    panel->setNameFilter(localizedText(QStringLiteral("Quorvel Space Library")) + QStringLiteral(" (*.")
        + LibraryPackage::packageExtension.toString() + QLatin1Char(')'));
    panel->selectFile(localizedText(QStringLiteral("Quorvel Space Library")));
    auto* form = new QvLibraryCreateView(state, panel);
    // The non-native panel lays itself out in a grid; the form becomes its last row.
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout()))
        grid->addWidget(form, grid->rowCount(), 0, 1, grid->columnCount());
    else if (panel->layout())
        panel->layout()->addWidget(form);
    panel->resize(780, 520);
    return panel;
}

// Cleaning comes before the suffix check because it drops a trailing slash: "/data//books/"
// becomes "/data/books" and then "/data/books.quorvel".
QString zrCreateLibraryPanelPath(QFileDialog* panel)
{
    const QStringList files = panel->selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return {};
    QString path = QDir::cleanPath(files.first());
    const QString suffix = QLatin1Char('.') + LibraryPackage::packageExtension.toString();
    if (!path.endsWith(suffix))
        path += suffix;
    return path;
}
