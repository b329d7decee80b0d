// The window shown when no library is open: the first launch, a failed opening, or the user's
// wish to choose another library. Its buttons ask the application delegate to act.
#pragma once

#include "ui/toolkit/window.h"

#include <QList>
#include <QVariantMap>

class QListWidget;
class QPushButton;

class ZRFirstLaunchWindow : public ZRWindow {
    Q_OBJECT
public:
    explicit ZRFirstLaunchWindow(QWidget* parent = nullptr);

    /// Entries with "title", "path" and "url" (the delegate's recentDocuments), newest first.
    void setRecentDocuments(const QList<QVariantMap>& documents);
    QListWidget* recentList() const { return m_recent; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* newLibraryButton() const { return m_new; }
    QPushButton* openLastButton() const { return m_openLast; }
    QPushButton* demoLibraryButton() const { return m_demo; }

Q_SIGNALS:
    /// "Open Library…": the library chooser.
    void doOpenDocument();
    /// "New Library…": the creation panel.
    void doCreateNewDocument();
    /// "Demo Library…": a new library of demo documents.
    void doGenerateFakeData();
    /// "Open Last Library": the launch policy.
    void doOpenDefaultDocument();
    /// A recent library was chosen (its URL text).
    void openRecentDocument(const QString& url);

private:
    QListWidget* m_recent = nullptr;
    QWidget* m_recentBox = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_new = nullptr;
    QPushButton* m_openLast = nullptr;
    QPushButton* m_demo = nullptr;
};
