/*
 * Builds the settings page and keeps its sections in step with the shared record. loadView looks
 * the record up, stacks the title and the section boxes in a centred column, connects the store's
 * signals and then fills in the values. From there a change set that touches the record's entity
 * leads through changesArrived to showValues, which hands the record to the form sections. When
 * the store or the library goes, removeSections takes the boxes down and forgets the library, so
 * the page can outlive both.
 */
#include "ui/settings/library_settings_page.h"

#include "foundation/log.h"
#include "library/quorvel_library.h"
#include "model/settings_schema.h"
#include "store/change_set.h"
#include "store/object_context.h"
#include "ui/settings/library_settings_sections.h"
#include "ui/settings/reference_settings_view.h"
#include "ui/settings/templates_settings_view.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

SettingsSchema* zrLibrarySettingsRecord(ZRQuorvelLibrary* library)
{
    ObjectContext* moc = library ? library->moc() : nullptr;
    return moc ? SettingsSchema::qvSingletonWithMoc(moc) : nullptr;
}

LibrarySettingsViewController::LibrarySettingsViewController(ZRQuorvelLibrary* library, QObject* parent)
    : ZRViewController(library, parent)
    , m_pageLibrary(library)
{
}

LibrarySettingsViewController::~LibrarySettingsViewController() = default;

// Boxes that were deleted elsewhere have turned into null pointers and are left out.
std::vector<QGroupBox*> LibrarySettingsViewController::sectionBoxes() const
{
    std::vector<QGroupBox*> boxes;
    for (const Section& section : m_sections)
        if (section.box)
            boxes.push_back(section.box);
    return boxes;
}

QWidget* LibrarySettingsViewController::loadView()
{
    ZRQuorvelLibrary* own = library();
    if (!own || !own->moc())
        return nullptr;
    // Without a record nothing is built, since three of the sections take it in their
    // constructors.
    const SettingsSchema* shared = zrLibrarySettingsRecord(own);
    if (!shared)
        return nullptr;
    // Only the record's identity goes into the log: its values hold names and account numbers.
    log().info(QStringLiteral("LibrarySettingsView: %1 \"%2\"").arg(shared->uid(), shared->title()));

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("librarySettingsPage"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Scrolls sideways only when the window is narrower than the narrowest form.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    m_column = new QWidget(content);
    m_column->setObjectName(QStringLiteral("librarySettingsColumn"));
    // With 800 px to share, margins aside, the column gets 600 and each spacer 100; at 500 px the
    // column takes nearly everything.
    m_column->setMaximumWidth(600);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The column takes the width up to its maximum; the spacers share the rest, so it stays centred.
    row->addStretch(1);
    row->addWidget(m_column, 1000);
    row->addStretch(1);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);

    m_title = new QLabel(QStringLiteral("s.library.title"), m_column);
    m_title->setObjectName(QStringLiteral("librarySettingsTitle"));
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    QFont large = m_title->font();
    large.setPointSizeF(large.pointSizeF() * 2);
    m_title->setFont(large);
    column->addWidget(m_title);

    // The token sections follow the record's changes by themselves.
    SettingsSchema* record = zrLibrarySettingsRecord(own);
    addSection(QStringLiteral("s.general"), new ZRGeneralSettingsSection(own, record, m_column));
    addSection(QStringLiteral("s.featureSection"), new ZRFeaturesSettingsSection(own, m_column));
    addSection(QStringLiteral("s.referenceSection"), new ZRReferenceSettingsView(record, m_column));
    addSection(QStringLiteral("s.props"), new ZRPropertiesSettingsSection(own, m_column));
    addSection(QStringLiteral("s.observedFolders"), new ZRObservedFoldersSettingsSection(own, m_column));
    addSection(QStringLiteral("s.banking"), new ZRSepaSettingsSection(own, m_column));
    addSection(QStringLiteral("Templates"), new ZRTemplatesSettingsView(record, m_column));
    // Has to follow the last addSection, which appends to this same layout; it takes up spare
    // height so that the sections stay at the top.
    column->addStretch(1);
    m_scroll->setWidget(content);

    ObjectContext* moc = own->moc();
    connect(moc, &ObjectContext::objectsDidChange, this, &LibrarySettingsViewController::changesArrived);
    // Either the store or the library may go first. The second call finds the list empty and does
    // nothing more.
    connect(moc, &ObjectContext::willBeDestroyed, this, &LibrarySettingsViewController::removeSections);
    connect(own, &QObject::destroyed, this, &LibrarySettingsViewController::removeSections);
    // The form sections come out of their constructors without the record's values, so they are
    // filled once here, before any change arrives.
    showValues();
    return m_scroll;
}

// The layouts make the box the parent of the content and the column the parent of the box, so
// deleting a box takes its section along.
void LibrarySettingsViewController::addSection(const QString& headerKey, QWidget* content)
{
    auto* box = new QGroupBox(headerKey, m_column);
    box->setObjectName(QStringLiteral("librarySettingsSection"));
    auto* layout = new QVBoxLayout(box);
    if (content)
        layout->addWidget(content);
    m_column->layout()->addWidget(box);
    m_sections.push_back({ box, content });
}

// One matching entry is enough, and changes to other entities alone cause no refresh.
void LibrarySettingsViewController::changesArrived(const ChangeSet& changes)
{
    auto touches = [](const auto& entries) {
        for (const auto& entry : entries)
            if (entry.entityName == SettingsSchema::schemaEntityName())
                return true;
        return false;
    };
    if (touches(changes.updated) || touches(changes.inserted) || touches(changes.deleted))
        showValues();
}

void LibrarySettingsViewController::showValues()
{
    if (!m_pageLibrary) {
        removeSections();
        return;
    }
    const SettingsSchema* shared = zrLibrarySettingsRecord(m_pageLibrary);
    if (!shared)
        return;
    ++m_showCount;
    // The cast skips widgets that are not form sections, and also those already deleted, whose
    // pointer is null.
    for (const Section& section : m_sections)
        if (auto* own = qobject_cast<ZRLibrarySettingsSection*>(section.widget.data()))
            own->showValues(*shared);
}

void LibrarySettingsViewController::removeSections()
{
    // The records go with the store; only the title stays.
    for (const Section& section : m_sections)
        delete section.box.data();
    m_sections.clear();
    // Cleared by hand because the library object may still exist when its store goes; a later
    // showValues then stops at its first check instead of looking for the record again.
    m_pageLibrary.clear();
}
