/*
 * Collects undo closures into groups and replays them, turning each replay into the opposite step.
 * registerUndo adds to the innermost open group, and a finished outermost group becomes one entry
 * on the undo stack. baseUndo pops an entry, runs its closures backwards and gathers what they
 * register into the inverse entry for the other stack. A long group is no container but two marker
 * entries around ordinary ones; undoWithFlag keeps stepping from one marker to the other.
 * m_stackMutex guards the stacks, and where both locks are needed m_longGroupMutex is taken first.
 */
#include "store/undo_manager.h"

#include "foundation/log.h"

#include "zimkit/string.h"

ZRUndoManager::ZRUndoManager() = default;
ZRUndoManager::~ZRUndoManager() = default;

void ZRUndoManager::registerUndo(Action action)
{
    bool opened = false;
    {
        std::lock_guard lock(m_stackMutex);
        // The thread counts too: a registration from another thread during a pass still clears the
        // redo side.
        const bool inPass = m_pass != Pass::None && m_passThread == std::this_thread::get_id();
        if (m_open.empty()) {
            m_open.push_back(Group {});
            m_automaticOpen = true;
            opened = !inPass;
        }
        m_open.back().actions.push_back(std::move(action));
        // A new change made outside an undo pass makes the redo side obsolete.
        if (!inPass)
            m_redoStack.clear();
    }
    // Called after the stack lock is released, so the callback does not run with it held.
    if (opened && onAutomaticGroupOpened)
        onAutomaticGroupOpened();
}

void ZRUndoManager::beginUndoGrouping()
{
    std::lock_guard lock(m_stackMutex);
    m_open.push_back(Group {});
}

// The caller must hold m_stackMutex. An end without a matching begin does nothing.
void ZRUndoManager::endGroupLocked()
{
    if (m_open.empty())
        return;
    Group g = std::move(m_open.back());
    m_open.pop_back();
    if (m_open.empty())
        m_automaticOpen = false;
    if (!m_open.empty()) {
        // A nested group joins its enclosing group.
        Group& outer = m_open.back();
        // Appending keeps the order of registration: outer {A} and inner {B, C} become {A, B, C},
        // which is undone as C, B, A.
        for (auto& a : g.actions)
            outer.actions.push_back(std::move(a));
        if (outer.name.isEmpty())
            outer.name = g.name;
        return;
    }
    // An empty group is dropped, so no undo step is without effect for lack of actions.
    if (g.actions.empty())
        return;
    const bool undoing = m_pass == Pass::Undoing && m_passThread == std::this_thread::get_id();
    (undoing ? m_redoStack : m_undoStack).push_back(std::move(g));
}

void ZRUndoManager::endUndoGrouping()
{
    std::lock_guard lock(m_stackMutex);
    endGroupLocked();
}

void ZRUndoManager::closeAutomaticGroup()
{
    std::lock_guard lock(m_stackMutex);
    // At a level above 1 the innermost group is an explicit one nested in the automatic group, and
    // ending it here would break its owner's begin/end pairing.
    if (m_automaticOpen && m_open.size() == 1)
        endGroupLocked();
}

int ZRUndoManager::groupingLevel() const
{
    std::lock_guard lock(m_stackMutex);
    return int(m_open.size());
}

// With no open group and an empty undo stack the name is dropped.
void ZRUndoManager::setActionName(const QString& name)
{
    std::lock_guard lock(m_stackMutex);
    if (!m_open.empty())
        m_open.back().name = name;
    else if (!m_undoStack.empty())
        m_undoStack.back().name = name;
}

QString ZRUndoManager::undoActionName() const
{
    std::lock_guard lock(m_stackMutex);
    return m_undoStack.empty() ? QString() : m_undoStack.back().name;
}

QString ZRUndoManager::redoActionName() const
{
    std::lock_guard lock(m_stackMutex);
    return m_redoStack.empty() ? QString() : m_redoStack.back().name;
}

bool ZRUndoManager::isUndoing() const
{
    std::lock_guard lock(m_stackMutex);
    return m_pass == Pass::Undoing;
}

bool ZRUndoManager::isRedoing() const
{
    std::lock_guard lock(m_stackMutex);
    return m_pass == Pass::Redoing;
}

bool ZRUndoManager::baseCanUndo() const
{
    std::lock_guard lock(m_stackMutex);
    return !m_undoStack.empty();
}

bool ZRUndoManager::baseCanRedo() const
{
    std::lock_guard lock(m_stackMutex);
    return !m_redoStack.empty();
}

// undoWithFlag does not ask this: it closes an open long or automatic group itself, so undo() can
// act while this returns false.
bool ZRUndoManager::canUndo() const
{
    if (groupingLevel() != 0 || m_groupActive)
        return false;
    return baseCanUndo();
}

bool ZRUndoManager::canRedo() const
{
    if (groupingLevel() != 0 || m_groupActive)
        return false;
    return baseCanRedo();
}

void ZRUndoManager::baseUndo(bool undo)
{
    Group g;
    {
        std::lock_guard lock(m_stackMutex);
        // An automatic group still open is closed first, so the latest edit is undoable.
        if (m_automaticOpen && m_open.size() == 1)
            endGroupLocked();
        // An explicit group is still open, so the call leaves the stacks alone.
        if (!m_open.empty())
            return;
        auto& stack = undo ? m_undoStack : m_redoStack;
        if (stack.empty())
            return;
        g = std::move(stack.back());
        stack.pop_back();
        m_pass = undo ? Pass::Undoing : Pass::Redoing;
        m_passThread = std::this_thread::get_id();
        // Takes what the actions register, so no automatic group opens during the pass. Undoing
        // {A, B} runs B, then A, and collects {B', A'}; redo runs that backwards as A', B', the
        // original order.
        m_open.push_back(Group { g.name, {} });
    }
    // Actions run without the stack lock: they change the context, which registers the inverse.
    for (auto it = g.actions.rbegin(); it != g.actions.rend(); ++it)
        (*it)();
    std::lock_guard lock(m_stackMutex);
    // The inverse step keeps the name; it lands on the opposite stack.
    Group inverse = std::move(m_open.back());
    m_open.pop_back();
    inverse.name = g.name;
    if (!inverse.actions.empty())
        (undo ? m_redoStack : m_undoStack).push_back(std::move(inverse));
    m_pass = Pass::None;
}

void ZRUndoManager::undoWithFlag(bool undo)
{
    // The mutex is recursive, since endLongGroup() takes it again.
    std::lock_guard lock(m_longGroupMutex);
    endLongGroup();
    int count = 1;
    baseUndo(undo);
    // The first step was a marker if it set the flag. With begin, e1, e2, end on the undo stack,
    // undo runs end (flag on), e2, e1, then begin (flag off), and count is 4.
    if (m_undoInsideLongGroup) {
        while (undo ? baseCanUndo() : baseCanRedo()) {
            ++count;
            baseUndo(undo);
            if (!m_undoInsideLongGroup)
                break;
        }
    }
    log().debug(
        QStringLiteral("Undo: %1, %2 times").arg(undo ? QStringLiteral("undo") : QStringLiteral("redo")).arg(count));
    // Cleared in case the stack ran out before the second marker, so the next undo starts outside
    // a long group.
    m_undoInsideLongGroup = false;
}

void ZRUndoManager::removeAllActions()
{
    // No end marker is registered, because the begin marker goes with the stacks; a later
    // endLongGroup() then does nothing.
    m_groupActive = false;
    m_undoInsideLongGroup = false;
    log().debug(QStringLiteral("Undo: removeAllActions"));
    std::lock_guard lock(m_stackMutex);
    m_undoStack.clear();
    m_redoStack.clear();
    m_open.clear();
    m_automaticOpen = false;
}

void ZRUndoManager::registerMarker(const QString& marker)
{
    {
        // Edits made so far are closed into their own step, so the marker does not join them.
        std::lock_guard lock(m_stackMutex);
        if (m_automaticOpen && m_open.size() == 1)
            endGroupLocked();
    }
    beginUndoGrouping();
    setActionName(lc(QStringLiteral("Import")));
    registerUndo([this, marker] { longGroupMarker(marker); });
    endUndoGrouping();
}

void ZRUndoManager::beginLongGroup()
{
    std::lock_guard lock(m_longGroupMutex);
    // Nested calls are not counted: the first endLongGroup() closes the group.
    if (m_groupActive)
        return;
    log().debug(QStringLiteral("Undo: Begin Long Group"));
    m_groupActive = true;
    registerMarker(QStringLiteral("begin"));
}

void ZRUndoManager::endLongGroup()
{
    std::lock_guard lock(m_longGroupMutex);
    if (!m_groupActive)
        return;
    log().debug(QStringLiteral("Undo: End Long Group"));
    m_groupActive = false;
    registerMarker(QStringLiteral("end"));
}

void ZRUndoManager::longGroupMarker(const QString& marker)
{
    m_undoInsideLongGroup = !m_undoInsideLongGroup;
    log().debug(QStringLiteral("Undo: Long Marker = %1 | %2")
                    .arg(m_undoInsideLongGroup ? QStringLiteral("1") : QStringLiteral("0"), marker));
    // Runs inside a pass, so the marker moves to the opposite stack with the edits it bounds;
    // without it, redo could not tell where the long group starts and ends.
    registerUndo([this, marker] { longGroupMarker(marker); });
}
