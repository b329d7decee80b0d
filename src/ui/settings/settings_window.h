// The application's settings window: a toolbar with one tab per pane above the chosen pane's
// content. Main thread.
#pragma once

#include "ui/settings/settings_pane.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QActionGroup;
class QStackedWidget;
class QToolBar;

class ZRSettingsWindow : public QDialog {
    Q_OBJECT
public:
    /// Shows `panes` in their order, the first one chosen; the window owns their content.
    explicit ZRSettingsWindow(const QList<ZRSettingsPane>& panes, QWidget* parent = nullptr);

    QStringList paneIdentifiers() const { return m_identifiers; }
    QString currentPane() const;
    /// Chooses the pane of `identifier` (as its toolbar tab does); unknown identifiers are ignored.
    void selectPane(const QString& identifier);
    QToolBar* toolBar() const { return m_toolBar; }

private:
    QStringList m_identifiers;
    QStringList m_titles;
    QToolBar* m_toolBar;
    QActionGroup* m_tabs;
    QStackedWidget* m_stack;
};
