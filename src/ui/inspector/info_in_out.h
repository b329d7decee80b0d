// The inspector panel that switches the document between debit, credit and document with three
// segments; the panel's caption names the present kind.
#pragma once

#include "ui/toolkit/view_controller.h"

#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QToolButton;

/// Three exclusive segments side by side.
class ZRInfoInOutDocSegmented : public QWidget {
    Q_OBJECT
public:
    explicit ZRInfoInOutDocSegmented(QWidget* parent = nullptr);

    QToolButton* segment(int index) const;
    int selectedSegment() const;
    /// Selects a segment without reporting it.
    void setSelectedSegment(int index);
    /// The control's width (the panel's layout keeps it) and each segment's.
    void setWidths(double controlWidth, int segmentWidth);

Q_SIGNALS:
    /// The user chose a segment.
    void segmentChosen(int index);

private:
    QButtonGroup* m_group = nullptr;
};

class ZRInfoInOutDoc : public ZRViewController {
    Q_OBJECT
public:
    explicit ZRInfoInOutDoc(ZRQuorvelLibrary* library, QObject* parent = nullptr);
    ~ZRInfoInOutDoc() override;

    void setRepresentedObject(const QVariant& object) override;

    /// 0 debit, 1 credit, 2 document, read from the document each time.
    int segmentValue() const;
    /// Writes the kind into the document and saves.
    void setSegmentValue(int value);
    /// The localised name of the document's kind.
    QString segmentTitle() const;

    ZRInfoInOutDocSegmented* segmented() const { return m_segmented; }

protected:
    QWidget* loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showKind();
    void viewDidLayout();

    QPointer<ZRInfoInOutDocSegmented> m_segmented;
    QPointer<QLabel> m_title;
    QMetaObject::Connection m_changes;
};
