// The inspector beside a document's PDF: the stack of panels the document gets, rebuilt on every
// change of document, on a request to update the view and when an import finishes the shown
// document; the confirm button whose title follows the Option key, and the reject button.
// Main thread.
#pragma once

#include "foundation/coalesced_call.h"
#include "foundation/notification_center.h"
#include "ui/inspector/listed_view.h"
#include "ui/toolkit/view_controller.h"

#include <QPointer>
#include <QPushButton>

#include <memory>
#include <vector>

class DocumentSchema;
class ZRInspectorPanelFactory;

class ZRInfoViewController : public ZRViewController {
    Q_OBJECT
public:
    /// The panels come from `panels`; none gives an empty stack.
    ZRInfoViewController(
        ZRQuorvelLibrary* library, std::shared_ptr<const ZRInspectorPanelFactory> panels, QObject* parent = nullptr);
    ~ZRInfoViewController() override;

    /// Shows a document (a variant of zrDocumentVariant) or nothing. The same document again does
    /// nothing. The field that has the focus keeps it when the new panels have a field of the same
    /// focus tag (a widget property "tag" greater than 0).
    void setRepresentedObject(const QVariant& object) override;
    DocumentSchema* document() const;

    ZRViewControllersListedView* listViewController() const { return m_list; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* rejectButton() const { return m_reject; }
    /// The row of the confirm and reject buttons.
    QWidget* footer() const { return m_footer; }

    /// Rebuilds the panel stack for the shown document; nothing without a document or a store.
    /// A request to update the view (one follows every save) is answered in a later turn of the
    /// event loop, by one rebuild for a burst of them.
    void handleUpdateView();

    /// Rebuilds the panels when the finished import is the shown document's.
    void handleUpdateBusy(const QVNotification& notification);
    /// Sets the confirm button's title for the modifier keys held now.
    void handleFlagsChanged();

public Q_SLOTS:
    /// Confirms the shown document (marking it paid while payments are shown and Option is held),
    /// saves, and tells didConfirm.
    void doConfirm();

Q_SIGNALS:
    /// The shown document was confirmed; the list moves on to the next unconfirmed one.
    void didConfirm();
    /// The reject button was pressed for the shown document.
    void rejectRequested();

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    void addObservers();
    void removeObservers();
    int focusedTag() const;
    void restoreFocus(int tag);

    std::shared_ptr<const ZRInspectorPanelFactory> m_panels;
    QPointer<ZRViewControllersListedView> m_list;
    QPointer<QPushButton> m_confirm;
    QPointer<QPushButton> m_reject;
    QPointer<QWidget> m_footer;
    std::vector<QVObserverToken> m_observers;
    QVCoalescedCall* m_updateCall;
};
