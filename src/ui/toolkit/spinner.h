// An indeterminate progress indicator: twelve spokes turning while it is animated.
#pragma once

#include <QTimer>
#include <QWidget>

class ZRSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ZRSpinner(QWidget* parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return m_timer.isActive(); }
    QSize sizeHint() const override { return { 32, 32 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};
