/*
 * Implements the form sections that edit the shared settings record. A constructor builds the rows
 * and connects them, and the page then calls showValues to fill them from the record. A user's
 * edit goes the other way: the widget's signal runs a lambda that fetches the record through
 * shared() and calls one setter on it. The connected signals (activated, clicked, textEdited) come
 * from user actions and not from setting a value in code, so showing the record does not write it
 * back. The tax rates and the watched folders have editors of their own, which showValues leaves
 * alone.
 */
#include "ui/settings/library_settings_sections.h"

#include "library/quorvel_library.h"
#include "model/settings_schema.h"
#include "ui/settings/tax_rates_settings_view.h"
#include "ui/settings/tracked_folders.h"
#include "ui/toolkit/view_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QVBoxLayout>

// Compares the stored values and not the labels. In the journal picker the value 4 gives index 2,
// as the entries hold 1, 3, 4, 6 and 52.
int zrSettingsPickerIndex(const QComboBox& picker, const QVariant& value)
{
    for (int i = 0; i < picker.count(); ++i)
        if (picker.itemData(i) == value)
            return i;
    return -1;
}

ZRLibrarySettingsSection::ZRLibrarySettingsSection(ZRQuorvelLibrary* library, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_form(new QFormLayout(this))
{
    m_form->setContentsMargins(0, 0, 0, 0);
    // Lets text fields and pickers with an expanding size policy use the free width of the column.
    m_form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    // In a narrow column a label goes above its field.
    m_form->setRowWrapPolicy(QFormLayout::WrapLongRows);
}

// Callers must check for null: an edit made after the library or its store has gone is dropped
// without a message.
SettingsSchema* ZRLibrarySettingsSection::shared() const
{
    if (!m_library || !m_library->moc())
        return nullptr;
    return SettingsSchema::qvSingletonWithMoc(m_library->moc());
}

// Each value travels as item data, so choose gets the value to store and never has to interpret a
// label. Adding the first entry selects it, but that does not send activated, so building a picker
// writes nothing. Until showValues runs, the picker shows that first entry whatever the record
// holds.
QComboBox* ZRLibrarySettingsSection::addPicker(const QString& objectName,
    const std::vector<std::pair<QString, QVariant>>& options,
    std::function<void(SettingsSchema&, const QVariant&)> choose)
{
    auto* picker = new QComboBox(this);
    picker->setObjectName(objectName);
    for (const auto& [label, value] : options)
        picker->addItem(label, value);
    // `activated` comes with every choice of the user, also of the entry already shown.
    connect(picker, &QComboBox::activated, this, [this, picker, choose = std::move(choose)](int index) {
        if (SettingsSchema* record = shared())
            choose(*record, picker->itemData(index));
    });
    return picker;
}

// A value without an entry gives index -1, which leaves the picker blank. A journal period of 2,
// for instance, shows as no choice, and the record keeps its 2 until the user picks something.
void ZRLibrarySettingsSection::showChoice(QComboBox* picker, const QVariant& value)
{
    const QSignalBlocker quiet(picker);
    picker->setCurrentIndex(zrSettingsPickerIndex(*picker, value));
}

namespace {

// The record is fetched at the moment of the click instead of being captured, so the switch holds
// no pointer that could go stale. Both the box and the connection end with the parent.
QCheckBox* makeSwitch(QWidget* parent, const QString& objectName, const QString& label,
    std::function<SettingsSchema*()> record, void (SettingsSchema::*set)(bool))
{
    auto* box = new QCheckBox(label, parent);
    box->setObjectName(objectName);
    QObject::connect(box, &QCheckBox::clicked, parent, [record = std::move(record), set](bool on) {
        if (SettingsSchema* shared = record())
            (shared->*set)(on);
    });
    return box;
}

// setChecked would not send clicked, but it does send toggled; the blocker keeps that quiet as
// well.
void showSwitch(QCheckBox* box, bool on)
{
    const QSignalBlocker quiet(box);
    box->setChecked(on);
}

// Typing brings this call about: the keystroke changes the record, the page shows the values
// again, and the field already holds the same text. A null text equals an empty one here, so a
// missing value leaves an empty field untouched.
void showText(QLineEdit* field, const QString& text)
{
    // Setting an equal text would move the cursor of an edit in progress to the end.
    if (field->text() != text)
        field->setText(text);
}

// The range includes last. Labels follow the locale's digits while the data stays a plain int, so
// what is stored does not depend on the locale. Entry n sits at index n - 1: day 5 is at index 4.
std::vector<std::pair<QString, QVariant>> numberOptions(int last)
{
    std::vector<std::pair<QString, QVariant>> options;
    const QLocale locale;
    for (int n = 1; n <= last; ++n)
        options.emplace_back(locale.toString(n), n);
    return options;
}

} // namespace

// The order of the addRow calls is the order on the page. The record passed in goes to the
// tax-rate list alone; the other rows look it up again for each edit.
ZRGeneralSettingsSection::ZRGeneralSettingsSection(ZRQuorvelLibrary* library, SettingsSchema* record, QWidget* parent)
    : ZRLibrarySettingsSection(library, parent)
{
    m_currency = new QLabel(this);
    m_currency->setObjectName(QStringLiteral("librarySettingsCurrency"));
    m_currency->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form()->addRow(QStringLiteral("Currency"), m_currency);

    m_taxRates = new ZRTaxRatesSettingsView(record, this);
    form()->addRow(QStringLiteral("s.taxRatesLabel"), m_taxRates);

    m_paymentDate = makeSwitch(
        this, QStringLiteral("librarySettingsPaymentDate"), QStringLiteral("s.paymentDateSignificant"),
        [this] { return shared(); }, &SettingsSchema::setSPaymentDateSignificant);
    form()->addRow(m_paymentDate);

    // The stored number is not the entry's position: Trimester is the third entry but stores 4.
    // Reordering the entries is therefore harmless, while changing a number alters what existing
    // records show.
    m_journal = addPicker(QStringLiteral("librarySettingsJournal"),
        { { QStringLiteral("Month"), 1 }, { QStringLiteral("Quarter"), 3 }, { QStringLiteral("Trimester"), 4 },
            { QStringLiteral("Semester"), 6 }, { QStringLiteral("s.journalPerWeek"), 52 } },
        [](SettingsSchema& record, const QVariant& value) { record.setQvJournal(value.toInt()); });
    form()->addRow(QStringLiteral("s.journalLabel"), m_journal);

    auto* year = new QWidget(this);
    auto* yearRow = new QHBoxLayout(year);
    yearRow->setContentsMargins(0, 0, 0, 0);
    // Created as a child of the section; adding it to the row's layout below moves it into the
    // year widget.
    m_day = addPicker(QStringLiteral("librarySettingsFinancialYearDay"), numberOptions(31),
        [](SettingsSchema& record, const QVariant& value) { record.setQvFinancialYearDay(value.toInt()); });
    m_month = addPicker(QStringLiteral("librarySettingsFinancialYearMonth"), numberOptions(12),
        [](SettingsSchema& record, const QVariant& value) { record.setQvFinancialYearMonth(value.toInt()); });
    for (const auto& [label, picker] : { std::pair { QStringLiteral("s.financialYearDay"), m_day },
             std::pair { QStringLiteral("s.financialYearMonth"), m_month } }) {
        auto* title = new QLabel(label, year);
        title->setBuddy(picker);
        yearRow->addWidget(title);
        yearRow->addWidget(picker);
    }
    // Takes the leftover width, so the two pickers stay together at the leading edge.
    yearRow->addStretch();
    form()->addRow(QStringLiteral("s.financialYearLabel"), year);
}

// The tax-rate list is not refreshed here, as it was given the record itself when it was built.
void ZRGeneralSettingsSection::showValues(const SettingsSchema& shared)
{
    m_currency->setText(qvShownCurrencyCode(shared, QLocale()));
    showSwitch(m_paymentDate, shared.sPaymentDateSignificant());
    showChoice(m_journal, shared.qvJournal());
    showChoice(m_day, shared.qvFinancialYearDay());
    showChoice(m_month, shared.qvFinancialYearMonth());
}

// The page choices run from 1 to 5, so a record holding 6 would show a blank picker.
ZRFeaturesSettingsSection::ZRFeaturesSettingsSection(ZRQuorvelLibrary* library, QWidget* parent)
    : ZRLibrarySettingsSection(library, parent)
{
    std::vector<std::pair<QString, QVariant>> pages;
    for (int n = 1; n <= 5; ++n)
        pages.emplace_back(QString::number(n), n);
    m_pages = addPicker(QStringLiteral("librarySettingsFeaturePages"), pages,
        [](SettingsSchema& record, const QVariant& value) { record.setQvFeaturePages(value.toInt()); });
    form()->addRow(QStringLiteral("s.featurePagesLabel"), m_pages);

    // Two entries over one bool: true selects the month-first entry at index 0, false the
    // day-first entry at index 1.
    m_dateOrder = addPicker(QStringLiteral("librarySettingsDateOrder"),
        { { QStringLiteral("s.featureDateFormatMDYOption"), true },
            { QStringLiteral("s.featureDateFormatDMYOption"), false } },
        [](SettingsSchema& record, const QVariant& value) { record.setSFeatureDateFormatMDY(value.toBool()); });
    form()->addRow(QStringLiteral("s.featureDateFormatMDYLabel"), m_dateOrder);
}

void ZRFeaturesSettingsSection::showValues(const SettingsSchema& shared)
{
    showChoice(m_pages, shared.qvFeaturePages());
    showChoice(m_dateOrder, shared.sFeatureDateFormatMDY());
}

namespace {

// One row of the table behind the switches. The key does triple duty as the visible label, the
// argument of switchFor and the end of the object name, so "Tags" gives "librarySettingsShowTags".
// Renaming a key changes all three.
struct DisplaySwitch {
    const char* key;
    bool (SettingsSchema::*get)() const;
    void (SettingsSchema::*set)(bool);
};

// The labels differ from the attribute names in two rows: "Tags" and "Banking".
const DisplaySwitch kDisplaySwitches[] = {
    { "Reference", &SettingsSchema::sShowReference, &SettingsSchema::setSShowReference },
    { "Title", &SettingsSchema::sShowTitle, &SettingsSchema::setSShowTitle },
    { "Tax", &SettingsSchema::sShowTax, &SettingsSchema::setSShowTax },
    { "Contact", &SettingsSchema::sShowContact, &SettingsSchema::setSShowContact },
    { "Category", &SettingsSchema::sShowCategory, &SettingsSchema::setSShowCategory },
    { "Tags", &SettingsSchema::sShowTag, &SettingsSchema::setSShowTag },
    { "Notes", &SettingsSchema::sShowNotes, &SettingsSchema::setSShowNotes },
    { "Payment", &SettingsSchema::sShowPayment, &SettingsSchema::setSShowPayment },
    { "Banking", &SettingsSchema::sShowBank, &SettingsSchema::setSShowBank },
};

} // namespace

ZRPropertiesSettingsSection::ZRPropertiesSettingsSection(ZRQuorvelLibrary* library, QWidget* parent)
    : ZRLibrarySettingsSection(library, parent)
{
    for (const DisplaySwitch& row : kDisplaySwitches) {
        const QString key = QString::fromLatin1(row.key);
        QCheckBox* box = makeSwitch(
            this, QStringLiteral("librarySettingsShow") + key, key, [this] { return shared(); }, row.set);
        form()->addRow(box);
        // Appended in table order, which showValues depends on: switch i is read through the
        // getter in table row i. A row skipped or sorted here would show the wrong attribute.
        m_switches.emplace_back(key, box);
    }
}

void ZRPropertiesSettingsSection::showValues(const SettingsSchema& shared)
{
    for (size_t i = 0; i < m_switches.size(); ++i)
        showSwitch(m_switches[i].second, (shared.*kDisplaySwitches[i].get)());
}

// Matches the whole key including its case, so "Tags" finds a switch and "Tag" does not.
QCheckBox* ZRPropertiesSettingsSection::switchFor(const QString& key) const
{
    for (const auto& [label, box] : m_switches)
        if (label == key)
            return box;
    return nullptr;
}

ZRObservedFoldersSettingsSection::ZRObservedFoldersSettingsSection(ZRQuorvelLibrary* library, QWidget* parent)
    : ZRLibrarySettingsSection(library, parent)
{
    auto* info = new QLabel(QStringLiteral("s.observedFoldersInfo"), this);
    info->setObjectName(QStringLiteral("librarySettingsFoldersInfo"));
    info->setWordWrap(true);
    info->setAlignment(Qt::AlignHCenter);
    form()->addRow(info);
    m_folders = ZRViewController::create<ZRSettingsTrackedFolders>(library, this);
    QWidget* editor = m_folders->view();
    editor->setObjectName(QStringLiteral("librarySettingsFolders"));
    // The row keeps this height however many folders are listed, so the sections below do not
    // move.
    editor->setFixedHeight(200);
    form()->addRow(editor);
}

// This body runs before QWidget's destructor deletes the children, so the controller is still
// there to be asked for its view. Checking isViewLoaded first avoids asking for a view that was
// never made.
ZRObservedFoldersSettingsSection::~ZRObservedFoldersSettingsSection()
{
    // The editor's view is a child of this section: it goes with it, before its controller.
    if (m_folders && m_folders->isViewLoaded())
        delete m_folders->view();
}

void ZRObservedFoldersSettingsSection::showValues(const SettingsSchema&)
{
    // The folders are records of this machine, not of the shared record: the editor keeps its own
    // list, selection and scroll position.
}

ZRSepaSettingsSection::ZRSepaSettingsSection(ZRQuorvelLibrary* library, QWidget* parent)
    : ZRLibrarySettingsSection(library, parent)
{
    auto* description = new QLabel(QStringLiteral("s.banking.description"), this);
    description->setObjectName(QStringLiteral("librarySettingsSepaDescription"));
    description->setWordWrap(true);
    // The small explanatory size: 11 of the desktop's usual 13 points, scaled to this desktop's font.
    QFont small = description->font();
    // A 13 point font becomes 11 points, and a 10 point font about 8.5.
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    small.setWeight(QFont::Normal);
    description->setFont(small);
    description->setForegroundRole(QPalette::PlaceholderText);
    form()->addRow(description);

    // Each row ties a field's names and texts to its setter and to the member that will hold the
    // widget. The loop below fills those members through the field pointers, and showValues needs
    // all three set.
    const struct {
        const char* name;
        const char* title;
        const char* placeholder;
        void (SettingsSchema::*set)(const QString&);
        QLineEdit** field;
    } fields[] = {
        { "librarySettingsSepaName", "s.banking.name", "s.banking.namePlaceholder",
            &SettingsSchema::setSSepaDebitorName, &m_name },
        { "librarySettingsSepaIban", "IBAN", "s.banking.ibanPlaceholder", &SettingsSchema::setSSepaDebitorIBAN,
            &m_iban },
        { "librarySettingsSepaBic", "BIC", "s.banking.bicPlaceholder", &SettingsSchema::setSSepaDebitorBIC, &m_bic },
    };
    for (const auto& f : fields) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(f.name));
        field->setPlaceholderText(QString::fromLatin1(f.placeholder));
        // Runs on each edit, so a half-typed IBAN reaches the record too. The setter is copied
        // into the lambda because the table exists only while the constructor runs.
        connect(field, &QLineEdit::textEdited, this, [this, set = f.set](const QString& text) {
            // An emptied field stores an empty text, not a missing value.
            if (SettingsSchema* record = shared())
                (record->*set)(text.isNull() ? QStringLiteral("") : text);
        });
        form()->addRow(QString::fromLatin1(f.title), field);
        *f.field = field;
    }
}

// Refreshes field by field: if another change alters the BIC while the user types a name, the name
// field keeps its cursor.
void ZRSepaSettingsSection::showValues(const SettingsSchema& shared)
{
    showText(m_name, shared.sSepaDebitorName());
    showText(m_iban, shared.sSepaDebitorIBAN());
    showText(m_bic, shared.sSepaDebitorBIC());
}
