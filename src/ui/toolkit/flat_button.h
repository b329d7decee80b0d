// A flat push or toggle button that paints itself: a rounded, bordered fill, an optional glow, an
// icon drawn in a flat colour of the state (with an optional alternate icon) and a title. Every
// colour exists for off and for on ("active"), and a change of state animates from one set to the
// other.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QVariant>
#include <QVariantAnimation>

#include <array>

/// Where the icon sits beside the title; other values centre the title and leave the icon.
enum class FlatButtonImagePosition {
    NoImage = 0,
    ImageOnly = 1,
    ImageLeft = 2,
    ImageRight = 3,
    ImageBelow = 4,
    ImageAbove = 5
};

class FlatButton : public QAbstractButton {
    Q_OBJECT
public:
    /// The painted parts whose colour animates.
    enum class Part { Fill, Border, Icon, AlternateIcon, Glow };

    explicit FlatButton(QWidget* parent = nullptr);

    /// Applies a named attribute ("momentary", "glowRadius", "buttonColor", …, any case); colours
    /// are hex texts ("#3478f6") or QColor values. Answers whether the name is known.
    bool setIBValue(const QString& key, const QVariant& value);

    bool isMomentary() const { return m_momentary; }
    void setMomentary(bool momentary);
    double onAnimationDuration() const { return m_onDuration; }
    void setOnAnimationDuration(double seconds) { m_onDuration = seconds; }
    double offAnimationDuration() const { return m_offDuration; }
    void setOffAnimationDuration(double seconds) { m_offDuration = seconds; }
    double glowRadius() const { return m_glowRadius; }
    void setGlowRadius(double radius);
    float glowOpacity() const { return m_glowOpacity; }
    void setGlowOpacity(float opacity);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);

    /// The eight colours: off and on ("active") sets.
    enum class ColorRole { Border, ActiveBorder, Button, ActiveButton, Icon, ActiveIcon, Text, ActiveText };
    QColor color(ColorRole role) const { return m_colors[size_t(role)]; }
    void setColor(ColorRole role, const QColor& color);

    /// The icon; its transparency is the shape painted in the state's icon colour. A null image
    /// changes nothing.
    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    QImage alternateImage() const { return m_alternateImage; }
    void setAlternateImage(const QImage& image);
    FlatButtonImagePosition imagePosition() const { return m_imagePosition; }
    void setImagePosition(FlatButtonImagePosition position);
    void setTitle(const QString& title);

    /// On (true) or off.
    bool isOn() const { return m_on; }
    /// Makes the state on or off; a change animates the colours.
    void setOn(bool on);
    /// Moves every part to the colours of the on (true) or off set.
    void animateColor(bool on);
    /// Stops the running animations of the fill, border and glow (the icons keep theirs).
    void removeAnimations();

    /// Where the icons and the title are painted.
    QRectF iconRect() const { return m_iconRect; }
    QRectF alternateIconRect() const { return m_alternateIconRect; }
    QRectF titleRect() const { return m_titleRect; }
    /// The colour a part is set to (the end of its animation), invalid before any is set.
    QColor partColor(Part part) const { return m_parts[size_t(part)].value; }
    /// The colour a part shows now.
    QColor shownColor(Part part) const { return m_parts[size_t(part)].shown; }
    QColor titleColor() const { return m_titleColor; }
    /// The animation of a part (running or not).
    QVariantAnimation* animation(Part part) const { return m_parts[size_t(part)].animation; }
    /// 1 when enabled, 0.5 when disabled.
    double alphaValue() const { return isEnabled() ? 1.0 : 0.5; }
    bool isPressTracking() const { return m_mouseDown; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct PartState {
        QColor value;
        QColor shown;
        QVariantAnimation* animation = nullptr;
    };

    void setupTitle();
    void setupImage();
    void positionTitleAndImage();
    void animatePart(Part part, const QColor& target, double seconds);
    void refreshColors() { animateColor(m_on); }
    void pointerEntered();
    void pointerLeft();
    void paintContent(QPainter& painter) const;

    bool m_mouseDown = false;
    bool m_pointerInside = false;
    bool m_momentary = true;
    double m_onDuration = 0;
    double m_offDuration = 0.1;
    double m_glowRadius = 0;
    float m_glowOpacity = 0;
    double m_cornerRadius = 4;
    double m_borderWidth = 1;
    bool m_on = false;
    std::array<QColor, 8> m_colors;
    std::array<PartState, 5> m_parts;
    QColor m_titleColor;
    QImage m_image;
    QImage m_alternateImage;
    QImage m_iconMask;
    QImage m_alternateMask;
    FlatButtonImagePosition m_imagePosition = FlatButtonImagePosition::NoImage;
    QRectF m_iconRect;
    QRectF m_alternateIconRect;
    QRectF m_titleRect;
};
