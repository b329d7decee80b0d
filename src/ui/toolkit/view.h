// The base view of the interface: a background colour, a rounded clip, named attributes, a
// context menu supplied by a delegate, and a slot that hosts one view controller's view.
#pragma once

#include "ui/toolkit/view_controller.h"

#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <optional>

class QMenu;

/// Supplier of context menus for a view or table. Implemented by controllers; when the
/// implementer is a QObject the view holds it weakly, otherwise the implementer must outlive it.
class ZRMenuDelegate {
public:
    virtual ~ZRMenuDelegate() = default;
    /// The context menu for `view` clicked at `globalPos`, or none for no menu. The caller shows
    /// it and does not take ownership.
    virtual QMenu* menuForView(QWidget* view, const QPoint& globalPos)
    {
        Q_UNUSED(view);
        Q_UNUSED(globalPos);
        return nullptr;
    }
    /// Told when a menu from `menuForView` has closed.
    virtual void didCloseMenu(QMenu* menu) { Q_UNUSED(menu); }
};

/// Weak holder of a menu delegate (see ZRMenuDelegate).
class ZRMenuDelegateRef {
public:
    void set(ZRMenuDelegate* delegate);
    ZRMenuDelegate* get() const;

private:
    ZRMenuDelegate* m_delegate = nullptr;
    QPointer<QObject> m_object;
    bool m_isObject = false;
};

/// Shows the delegate's menu for `view` at `globalPos` and tells the delegate when it has closed;
/// answers whether a menu was shown.
bool zrShowDelegateMenu(const ZRMenuDelegateRef& delegate, QWidget* view, const QPoint& globalPos);

class ZRView : public QWidget {
    Q_OBJECT
public:
    explicit ZRView(QWidget* parent = nullptr);
    ~ZRView() override;

    /// Applies a named attribute ("bgcolor", "border", "corner", "alpha", "opaque", "localize",
    /// "prefix" and their other names); answers whether the name is known. Values are texts or
    /// numbers (a colour may also be a QColor).
    bool setIBValue(const QString& key, const QVariant& value);

    /// Translates the texts of this view's tree (call once the tree is built).
    virtual void awakeFromNib();

    std::optional<QColor> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const std::optional<QColor>& color);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    /// The view's opacity, 0 to 1 (1 by default).
    double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);
    bool borderTop() const { return m_borderTop; }
    bool borderLeft() const { return m_borderLeft; }
    bool borderRight() const { return m_borderRight; }
    bool borderBottom() const { return m_borderBottom; }
    bool isOpaqueFlag() const { return m_opaque; }
    bool localizeFlag() const { return m_localize; }
    QString localizationPrefix() const { return m_localizationPrefix; }

    /// Hosts `controller`'s view as the only child, filling this view; none empties the view. The
    /// previous controller is given an empty represented object and keeps its view (detached).
    /// Held weakly.
    void setViewController(ZRViewController* controller);
    ZRViewController* viewController() const { return m_viewController; }

    void setMenuDelegate(ZRMenuDelegate* delegate) { m_menuDelegate.set(delegate); }
    ZRMenuDelegate* menuDelegate() const { return m_menuDelegate.get(); }

    /// "abc" / "#aabbcc" as six hexadecimal characters; none unless exactly six remain.
    static std::optional<QString> normalizeColorHexString(const QString& text);
    /// The colour of a hex text with `alpha`; black with `alpha` when the text does not normalise;
    /// none when a character is no hexadecimal digit.
    static std::optional<QColor> colorFromHexString(const QString& text, double alpha);

Q_SIGNALS:
    void opaqueChanged(bool opaque);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::optional<QColor> m_backgroundColor;
    double m_cornerRadius = 0;
    double m_alpha = 1;
    bool m_borderTop = false;
    bool m_borderLeft = false;
    bool m_borderRight = false;
    bool m_borderBottom = false;
    bool m_opaque = false;
    bool m_localize = false;
    QString m_localizationPrefix;
    QPointer<ZRViewController> m_viewController;
    ZRMenuDelegateRef m_menuDelegate;
};
