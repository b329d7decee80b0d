// The library settings page: one scrolling page in the library window's content area with a
// centred column (at most 600 px wide) of the title and seven titled sections over the library's
// shared settings record. The page finds (or makes) that record when it is built and shows its
// values again after every change set that touches it, whoever made the change (a section, a
// menu command, another machine through a sync read). GUI thread.
#pragma once

#include "ui/toolkit/view_controller.h"

#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>

#include <vector>

class SettingsSchema;
class ZRLibrarySettingsSection;
struct ChangeSet;

/// The shared settings record of the page: found by its fixed uid, revived when it is marked
/// deleted, or made ("Shared settings") and saved at once; none without a library or store.
SettingsSchema* zrLibrarySettingsRecord(ZRQuorvelLibrary* library);

class LibrarySettingsViewController : public ZRViewController {
    Q_OBJECT
public:
    /// The page of `library` (the current library where the window makes it).
    explicit LibrarySettingsViewController(ZRQuorvelLibrary* library, QObject* parent = nullptr);
    ~LibrarySettingsViewController() override;

    /// The centred column holding the title and the sections.
    QWidget* column() const { return m_column; }
    QScrollArea* scrollArea() const { return m_scroll; }
    /// The section boxes in page order; empty once the library is gone.
    std::vector<QGroupBox*> sectionBoxes() const;
    /// The section widget of type T, when the page holds one.
    template <class T> T* section() const
    {
        for (const auto& entry : m_sections)
            if (auto* found = qobject_cast<T*>(entry.widget.data()))
                return found;
        return nullptr;
    }
    /// How often the sections were shown their record's values (for tests).
    int showCount() const { return m_showCount; }

protected:
    QWidget* loadView() override;

private:
    struct Section {
        QPointer<QGroupBox> box;
        QPointer<QWidget> widget;
    };
    void addSection(const QString& headerKey, QWidget* content);
    void showValues();
    void changesArrived(const ChangeSet& changes);
    void removeSections();

    QPointer<ZRQuorvelLibrary> m_pageLibrary;
    QPointer<QScrollArea> m_scroll;
    QPointer<QWidget> m_column;
    QPointer<QLabel> m_title;
    std::vector<Section> m_sections;
    int m_showCount = 0;
};
