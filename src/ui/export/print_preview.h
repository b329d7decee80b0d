// The live preview of a print document: its pages one below the other, each on a shadow, in a
// scroll area that keeps them centred while they are smaller than the visible area. Pages appear
// as the document's render lays them out. Main thread.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <memory>

class WTPrintDocument;
class WTPrintDocumentView;

/// Paints the pages of a document view at one point per pixel.
class WTPrintDocumentWidget : public QWidget {
    Q_OBJECT
public:
    explicit WTPrintDocumentWidget(QWidget* parent = nullptr);

    void setDocumentView(std::shared_ptr<WTPrintDocumentView> view);
    const std::shared_ptr<WTPrintDocumentView>& documentView() const { return m_view; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();

    std::shared_ptr<WTPrintDocumentView> m_view;
};

class WTPrintPreview : public QScrollArea {
    Q_OBJECT
public:
    explicit WTPrintPreview(QWidget* parent = nullptr);

    /// Shows the document's preview (which starts its render on first use); none shows nothing.
    void setPrintDocument(WTPrintDocument* document);
    WTPrintDocument* printDocument() const { return m_document; }
    WTPrintDocumentWidget* documentWidget() const { return m_widget; }

private:
    void showDocumentView();

    QPointer<WTPrintDocument> m_document;
    WTPrintDocumentWidget* m_widget = nullptr;
};
