// The undo manager of a store's main context: named groups of closures, plus one long "Import"
// group that gathers everything between its two markers into a single undoable step.
#pragma once

#include <QString>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ZRUndoManager {
public:
    using Action = std::function<void()>;

    ZRUndoManager();
    virtual ~ZRUndoManager();
    ZRUndoManager(const ZRUndoManager&) = delete;
    ZRUndoManager& operator=(const ZRUndoManager&) = delete;

    /// Registers the closure that undoes a change. While an undo (redo) pass runs on this thread
    /// the closure goes to the redo (undo) side. With no group open, an automatic group is
    /// opened; closeAutomaticGroup() (the context's pending-change processing) ends it.
    /// Thread-safe.
    void registerUndo(Action action);
    void beginUndoGrouping();
    void endUndoGrouping();
    /// Ends the group registerUndo opened on its own, if one is open.
    void closeAutomaticGroup();
    int groupingLevel() const;
    /// Names the open group (or, with none open, the last finished one).
    void setActionName(const QString& name);
    QString undoActionName() const;
    QString redoActionName() const;
    bool isUndoing() const;
    bool isRedoing() const;
    /// Called when registerUndo opens an automatic group (from the registering thread); the
    /// context uses it to schedule the group's end.
    std::function<void()> onAutomaticGroupOpened;

    /// NO while a group is open (automatic or explicit) or a long group is open.
    virtual bool canUndo() const;
    virtual bool canRedo() const;
    void undo() { undoWithFlag(true); }
    void redo() { undoWithFlag(false); }
    /// One step, or a whole long group. Closes an open long group first. Holds the long-group lock.
    void undoWithFlag(bool undo);
    void removeAllActions();

    /// Opens the long "Import" group unless one is open. Holds the long-group lock.
    void beginLongGroup();
    /// Closes the open long group, if any.
    void endLongGroup();
    /// The marker action: flips undoInsideLongGroup and registers itself again.
    void longGroupMarker(const QString& marker);

    bool groupActive() const { return m_groupActive; }
    bool undoInsideLongGroup() const { return m_undoInsideLongGroup; }

private:
    struct Group {
        QString name;
        std::vector<Action> actions;
    };
    bool baseCanUndo() const;
    bool baseCanRedo() const;
    void baseUndo(bool undo);
    void endGroupLocked();
    void registerMarker(const QString& marker);

    mutable std::recursive_mutex m_stackMutex;
    std::recursive_mutex m_longGroupMutex;
    std::vector<Group> m_undoStack;
    std::vector<Group> m_redoStack;
    std::vector<Group> m_open; ///< nested open groups, outermost first
    bool m_automaticOpen = false;
    QString m_lastName;
    enum class Pass { None, Undoing, Redoing } m_pass = Pass::None;
    std::thread::id m_passThread;
    bool m_groupActive = false;
    bool m_undoInsideLongGroup = false;
};
