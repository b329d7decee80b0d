// The inspector panel that pays the shown document: the IBAN to pay to (the document's, else its
// contact's, shown as the field's placeholder), a pay button with the chosen method's icon and a
// menu of the methods: handing the payment to an installed banking application, writing a SEPA
// credit-transfer file, or showing a payment QR code. Text selected in the PDF can start a payment
// as its reason (NOTIFICATION_shouldPerformPayment). Main thread.
#pragma once

#include "browse/payment_apps.h"
#include "foundation/notification_center.h"
#include "ui/payment/payment_qr_popover.h"
#include "ui/toolkit/buttons.h"
#include "ui/toolkit/iban_controls.h"
#include "ui/toolkit/view_controller.h"

#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <memory>
#include <optional>

class DocumentSchema;
class ZRInspectorPanelFactory;

class ZRInfoBank : public ZRViewController {
    Q_OBJECT
public:
    /// The user default holding the chosen method's identifier.
    static QString payAppKey() { return QStringLiteral("ZRPrefPayAppID"); }

    /// `apps` answers which banking applications are installed; panels share one.
    ZRInfoBank(ZRQuorvelLibrary* library, std::shared_ptr<ZRBankingApps> apps, QObject* parent = nullptr);
    ~ZRInfoBank() override;

    /// Shows the document; while it has one, the panel answers the payment notice.
    void setRepresentedObject(const QVariant& object) override;
    DocumentSchema* document() const;
    /// The IBAN paid to: the document's when not empty, else its contact's.
    QString iban() const;

    /// Rebuilds the method menu and the pay button's icon; a stored method that is no longer
    /// offered gives way to the first one, which is stored.
    void updateButtons();
    /// Pays with the method stored (the banking help without one); the reason is normalised.
    void paymentWithReason(const std::optional<QString>& reason);

    bool hasMenu() const { return m_hasMenu; }
    QPushButton* button() const { return m_button; }
    ZRMenuBaseButton* menuButton() const { return m_menuButton; }
    QWidget* dropdownView() const { return m_dropdownView; }
    QMenu* methodMenu() const { return m_menu; }
    ZRIBANTextField* ibanField() const { return m_ibanField; }
    ZRPaymentQRPopover* popover() const { return m_popover; }
    /// The QR code shown last; null while none.
    QImage image() const { return m_image; }
    /// The save dialog of a SEPA file while it is open.
    QFileDialog* saveDialog() const { return m_saveDialog; }

public Q_SLOTS:
    /// Pays with the reason the library's bank-reason template makes of the document.
    void doPayment();
    /// Stores the item's method as the choice and pays with it at once.
    void handleChange(QAction* item);
    void doShowBankingHelp();

protected:
    QWidget* loadView() override;

private:
    void addObservers();
    void removeObservers();
    void showIban();
    void storeIban();
    /// Shows the refusal's message; false for none.
    bool refuse(int refusal);
    void paymentWithSEPA(DocumentSchema& document, const std::optional<QString>& reason);
    void paymentWithSEPACode(DocumentSchema& document, const std::optional<QString>& reason);
    void paymentViaURL(
        DocumentSchema& document, const std::optional<QString>& reason, bool iFinance, const QString& bundleId);
    void writeSepaFile(const QString& path, const QByteArray& xml);

    std::shared_ptr<ZRBankingApps> m_apps;
    bool m_hasMenu = false;
    QPointer<QPushButton> m_button;
    QPointer<ZRMenuBaseButton> m_menuButton;
    QPointer<QWidget> m_dropdownView;
    QPointer<QMenu> m_menu;
    QPointer<ZRIBANTextField> m_ibanField;
    QPointer<ZRPaymentQRPopover> m_popover;
    QPointer<QFileDialog> m_saveDialog;
    QImage m_image;
    QVObserverToken m_paymentNotice;
    QMetaObject::Connection m_changes;
};

/// Registers "ZRInfoBank" with one list of banking applications for every panel it makes.
void zrRegisterBankPanel(ZRInspectorPanelFactory& factory);
