// The document list's actions as the user reaches them: the list's context menu, the Document
// menu of the library window (through its supplemental targets) and the toolbar's share button
// with its share menu. The decisions and record changes are ZRDocumentListActions; this object adds
// the questions, the hand-offs (export, report, printing, mail and "open with" through the desktop
// portal, the desktop's file manager and browser) and item validation. GUI thread.
#pragma once

#include "browse/document_list_actions.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QAction;
class QDBusConnection;
class QWidget;
class ZRDocumentListController;
class ZRInfoViewController;
class ZRLibraryWindow;
class ZRQuorvelLibrary;

class ZRDocumentListActionTarget : public QObject {
    Q_OBJECT
public:
    /// `parent` is the list's view controller: the window finds this target through it.
    ZRDocumentListActionTarget(ZRQuorvelLibrary* library, ZRDocumentListController* list, QObject* parent);
    ~ZRDocumentListActionTarget() override;

    ZRDocumentListActions& actions() { return m_actions; }

    /// Sets an item's enabled and shown state for the acting documents; false for an item it
    /// does not answer.
    Q_INVOKABLE bool validateUserInterfaceItem(QAction* item);

    /// The context menu for the rows the list took as context rows, validated.
    QMenu* contextMenu();
    /// Adds the Document menu to the library window and follows the list's selection.
    void attachToWindow(ZRLibraryWindow* window);
    void detachFromWindow();
    /// The share menu for the current documents (selected, else all listed), built anew; none
    /// when there are no documents.
    QMenu* shareMenu();

    /// The inspector's confirm button confirms the shown document itself; the list then moves on to
    /// the next unconfirmed document, from where it stood when the button was pressed. Its reject
    /// button moves the shown (selected) document to the Trash.
    void followInspector(ZRInfoViewController* inspector);

    /// The bus the portal calls go to (the session bus unless set).
    void setPortalBus(const QDBusConnection& bus);

    /// Trashing and confirming first commit the field being edited.
    /// Puts the acting documents on the clipboard, as a copy in the list does.
    Q_INVOKABLE void copy();
    Q_INVOKABLE void doTrash();
    Q_INVOKABLE void doTrashRestore() { m_actions.doTrashRestore(); }
    /// Asks first (a window-modal question); deletes the documents acting now after "OK".
    Q_INVOKABLE void doTrashDeletePermanently();
    Q_INVOKABLE void doConfirm();
    Q_INVOKABLE void doConfirmAndPaid();
    Q_INVOKABLE void doUnconfirm() { m_actions.doUnconfirm(); }
    Q_INVOKABLE void doFlag() { m_actions.doFlag(); }
    Q_INVOKABLE void doMenuCredit() { m_actions.doMenuCredit(); }
    Q_INVOKABLE void doMenuDebit() { m_actions.doMenuDebit(); }
    Q_INVOKABLE void doMenuDocument() { m_actions.doMenuDocument(); }
    Q_INVOKABLE void doMenuPaid() { m_actions.doMenuPaid(); }
    Q_INVOKABLE void doMenuPaidToday() { m_actions.doMenuPaidToday(); }
    Q_INVOKABLE void doMenuOpenFiles();
    Q_INVOKABLE void doMenuOpenOriginalFiles();
    Q_INVOKABLE void doMenuOpenOriginalSourceFiles();
    Q_INVOKABLE void doMenuShowOriginalSourceFiles();
    Q_INVOKABLE void doMenuOpenOriginalSourceURL();
    Q_INVOKABLE void doNewEntry();
    Q_INVOKABLE void doDuplicateEntry() { m_actions.doDuplicateEntry(); }
    /// Pops the share menu up below `sender` (a view).
    void doShare(QWidget* sender);
    Q_INVOKABLE void doPrint() { printFormatted(false, false); }
    Q_INVOKABLE void doPrintDocuments() { printFormatted(false, false); }
    Q_INVOKABLE void doPrintFormatted() { printFormatted(true, false); }
    Q_INVOKABLE void doPrintDuplex() { printFormatted(false, true); }
    Q_INVOKABLE void doPrintDocumentsDuplex() { printFormatted(false, true); }
    Q_INVOKABLE void doPrintFormattedDuplex() { printFormatted(true, true); }
    Q_INVOKABLE void doExport();
    Q_INVOKABLE void doReport();
    /// Mails the current documents' PDFs (portal, else xdg-email).
    Q_INVOKABLE void doShareByEmail();
    /// Opens the current documents' PDFs with an application the user picks (portal).
    Q_INVOKABLE void doShareOpenWith();

    /// Prints the current documents: one unformatted from its own PDF, otherwise a joined PDF from
    /// the export module (only offered when it writes one).
    void printFormatted(bool formatted, bool duplex);
    /// Whether printing these documents this way can be offered.
    bool canPrint(const QList<DocumentSchema*>& documents, bool formatted) const;

private:
    QList<DocumentSchema*> currentDocuments() const;
    /// Copies of the current documents' PDFs in the library's temporary folder, named after the
    /// documents; documents without a PDF are skipped.
    QStringList sharedPdfCopies() const;
    QWidget* window() const;
    void openSourceFile(const QString& path) const;
    bool validateItem(QAction* item, const QString& action);
    void addItem(QMenu* menu, const QString& title, const QString& action);

    ZRQuorvelLibrary* m_library;
    QPointer<ZRDocumentListController> m_list;
    ZRDocumentListActions m_actions;
    std::unique_ptr<QMenu> m_contextMenu;
    std::unique_ptr<QMenu> m_shareMenu;
    QPointer<ZRLibraryWindow> m_window;
    QPointer<QMenu> m_documentMenu;
    QList<QMetaObject::Connection> m_connections;
    std::unique_ptr<QDBusConnection> m_portalBus;
    std::optional<ZRDocumentListActions::ConfirmPosition> m_inspectorConfirm;
};
