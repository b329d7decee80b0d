// A PDF pane for the detail-view tests: the first page of the document's PDF painted through the
// PDF layer's page bitmaps, with value overlays at page positions the test gives, which report
// pointer and clicks to the delegate as the real overlays do.
#pragma once

#include "model/document_assets.h"
#include "model/schema.h"
#include "pdf/page_bitmap.h"
#include "pdfview/pdf_kind_colors.h"
#include "ui/detail/pdf_pane.h"

#include <poppler-qt6.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <variant>

/// One overlay: it reports enter, leave and click of its value to the delegate.
class OverlayButton : public QAbstractButton {
public:
    OverlayButton(ZROverlayValue value, ZRPDFOverlayDelegate* delegate, QWidget* parent)
        : QAbstractButton(parent)
        , value(std::move(value))
        , m_delegate(delegate)
    {
        setCursor(Qt::PointingHandCursor);
        // A click must leave the inspector field that is being edited active.
        setFocusPolicy(Qt::NoFocus);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (m_delegate)
                m_delegate->didClick(this->value);
        });
    }
    const ZROverlayValue value;

protected:
    void enterEvent(QEnterEvent*) override
    {
        if (m_delegate)
            m_delegate->didMouseEnter(value);
    }
    void leaveEvent(QEvent*) override
    {
        if (m_delegate)
            m_delegate->didMouseExit(value);
    }
    void paintEvent(QPaintEvent*) override
    {
        QColor color = dynamic_cast<const ZRFoundDate*>(value.get()) ? quorvelDateColor()
            : m_delegate && m_delegate->isTaxMode()                  ? quorvelTaxColor()
                                                                     : quorvelAmountColor();
        QPainter painter(this);
        painter.setPen(QPen(color, 2));
        painter.setBrush(withAlpha(color, 0.3));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }

private:
    ZRPDFOverlayDelegate* m_delegate;
};

class BitmapPdfPane : public ZRPDFPane {
public:
    static constexpr int kDpi = 72;

    explicit BitmapPdfPane(QWidget* parent = nullptr)
        : ZRPDFPane(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new QLabel(this);
        page->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(page);
    }

    void setDocument(DocumentSchema* document) override
    {
        shown = document;
        const QString path = document ? qvAssetFileUrl(*document).value_or(QString()) : QString();
        if (path == m_path)
            return;
        m_path = path;
        ++loads;
        page->clear();
        if (path.isEmpty())
            return;
        std::unique_ptr<Poppler::Document> pdf = Poppler::Document::load(path);
        if (!pdf)
            return;
        auto image = smartImage(*pdf, 0, kDpi);
        if (const QImage* bitmap = std::get_if<QImage>(&image))
            page->setPixmap(QPixmap::fromImage(*bitmap));
    }
    void setOverlayDelegate(ZRPDFOverlayDelegate* d) override { delegate = d; }
    void renderOverlays() override
    {
        ++renders;
        // Later: a render may run inside a click of one of them.
        for (OverlayButton* button : std::as_const(buttons)) {
            button->hide();
            button->deleteLater();
        }
        buttons.clear();
        if (!delegate || !shown)
            return;
        for (const auto& [value, box] : overlays) {
            auto* button = new OverlayButton(value, delegate, page);
            button->setGeometry(box.toRect());
            button->show();
            buttons.append(button);
        }
    }
    void scrollToTop() override { ++scrolls; }

    /// The button of the overlay of `value`, after the last render.
    OverlayButton* buttonFor(const ZROverlayValue& value) const
    {
        for (OverlayButton* button : buttons)
            if (button->value == value)
                return button;
        return nullptr;
    }

    QLabel* page = nullptr;
    DocumentSchema* shown = nullptr;
    ZRPDFOverlayDelegate* delegate = nullptr;
    /// Values and their boxes in page points (at 72 dpi the page's pixels), top left origin.
    QList<QPair<ZROverlayValue, QRectF>> overlays;
    QList<OverlayButton*> buttons;
    int loads = 0;
    int renders = 0;
    int scrolls = 0;

private:
    QString m_path;
};
