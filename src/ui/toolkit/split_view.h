// Two-pane split views with size limits per pane, an optional fixed second pane, a collapsible
// second pane with a toggle button, and divider positions remembered in the settings.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QSplitter>

#include <optional>

/// A split view of exactly two panes ("left" is the first pane, "right" the second, also when
/// they lie one above the other). Limits of 0 are not set: an unset limit is the split view's
/// size minus the opposite limit (minLeft pairs with maxRight, maxLeft with minRight), so a
/// split view without limits gives the first pane all the room. Main thread only.
class ZRSplitView : public QSplitter {
    Q_OBJECT
public:
    explicit ZRSplitView(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    /// "minleft"/"mintop", "maxleft"/"maxtop", "minright"/"minbottom", "maxright"/"maxbottom"
    /// (numbers) and "fixright"/"fixbottom" (a flag); answers whether the name is known.
    bool setIBValue(const QString& key, const QVariant& value);
    void setMinLeft(double value) { m_minLeft = value; }
    void setMaxLeft(double value) { m_maxLeft = value; }
    void setMinRight(double value) { m_minRight = value; }
    void setMaxRight(double value) { m_maxRight = value; }
    /// On: resizing keeps the second pane's size; off (the default): the first pane's.
    void setFixRight(bool fix) { m_fixRight = fix; }
    bool fixRight() const { return m_fixRight; }

    double minLeft() const;
    double maxLeft() const;
    double minRight() const;
    double maxRight() const;

    /// Checks that the view has exactly two panes (logs a failed assertion otherwise; it goes on
    /// with what it has). Call once the panes are added; the first showing checks again.
    void awakeFromNib();

    /// The first pane's size along the split axis.
    int dividerPosition() const;
    /// Moves the divider to `position` (the first pane's size), unconstrained.
    void setDividerPosition(double position);
    /// Moves the divider as a drag does: kept within minLeft and maxLeft.
    void dragDivider(double position);

    /// The pane sizes to start from, taken as they are by the first layout (a split view not yet
    /// shown would otherwise scale them to its provisional size); a remembered position wins.
    void setInitialSizes(const QList<int>& sizes);

    /// Remembers the divider position in the settings under this name and restores it now.
    void setAutosaveName(const QString& name);
    QString autosaveName() const { return m_autosaveName; }

    /// Lays the panes out after a resize (see fixRight).
    virtual void updateSplitview();

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    int axisSize() const;
    void saveDividerPosition();
    /// Runs after every change of the pane sizes.
    virtual void didResizeSubviews() { }

private:
    double m_minLeft = 0;
    double m_maxLeft = 0;
    double m_minRight = 0;
    double m_maxRight = 0;
    bool m_fixRight = false;
    QString m_autosaveName;
    std::optional<QList<int>> m_remembered;
    bool m_checkedOnShow = false;
    int m_firstBeforeResize = 0;
    int m_secondBeforeResize = 0;
};

/// A split view whose second pane can be hidden and restored by a toggle button; a group view
/// is shown only while the pane is hidden.
class ZRSplitViewCollapsable : public ZRSplitView {
    Q_OBJECT
public:
    explicit ZRSplitViewCollapsable(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    /// The toggle (made checkable; clicking it toggles). Held weakly.
    void setToggleButton(QAbstractButton* button);
    /// Shown only while collapsed. Held weakly.
    void setToggleGroupView(QWidget* view);

    /// The second pane is hidden, or the first takes the whole width.
    bool isCollapsed() const;
    /// The divider position before the last collapse; 0 before the first one (kept in memory).
    double lastDividerPosition() const { return m_lastDividerPosition; }

    void updateSplitview() override;
    /// The toggle shows the collapsed state; the group view shows only while collapsed.
    void updateToggle();

public Q_SLOTS:
    /// Hides the second pane, or restores it at its last position (never closer to the end than
    /// minRight).
    void doToggleCollapse();

protected:
    void didResizeSubviews() override { updateToggle(); }
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QAbstractButton> m_toggleButton;
    QPointer<QWidget> m_toggleGroupView;
    double m_lastDividerPosition = 0;
};
