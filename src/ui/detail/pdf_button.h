// A transparent, tinted button over one found value of the PDF: it hands the pointer's entry and exit
// and its click to the overlay delegate, with the value it stands for. Highlighted buttons (the value is
// already the document's) get a border and a stronger tint; plain ones a faint tint while the pointer is
// over the PDF. Right clicks pass to the PDF view, whose menu then offers the value's items.
#pragma once

#include "import/found_element.h"

#include <QAbstractButton>
#include <QColor>

#include <memory>

class ZRPDFOverlayDelegate;

class ZRPDFButton : public QAbstractButton {
    Q_OBJECT
public:
    /// `frame` in the parent's coordinates, already grown around the value; the colour is opaque.
    ZRPDFButton(QWidget* parent, const QRect& frame, std::shared_ptr<const ZRFoundElement> value, QColor color,
        bool highlighted, const QString& toolTip);
    ~ZRPDFButton() override;

    const std::shared_ptr<const ZRFoundElement>& representedObject() const { return m_value; }
    bool isHighlighted() const { return m_highlighted; }
    /// The fill the button paints (transparent for a plain button while the delegate says the pointer is
    /// away from the PDF).
    QColor background() const;
    QColor border() const;

    /// Held weakly; the delegate's owner clears it.
    void setDelegate(ZRPDFOverlayDelegate* delegate) { m_delegate = delegate; }
    ZRPDFOverlayDelegate* delegate() const { return m_delegate; }

    /// Forgets the delegate so that a button on its way out reports nothing more.
    void detach() { m_delegate = nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void handleClick();

    std::shared_ptr<const ZRFoundElement> m_value;
    QColor m_color;
    bool m_highlighted;
    bool m_entered = false;
    ZRPDFOverlayDelegate* m_delegate = nullptr;
};
