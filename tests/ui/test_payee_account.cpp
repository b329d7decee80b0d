/*
 * Drives the inspector's bank panel in a shown window and checks every way a payment leaves it: a
 * URL handed to the desktop, a SEPA file or a QR code. The fixture saves a receipt, its contact
 * and the paying account, and the panel works from these saved objects. The chosen method travels
 * through QSettings, so a test stores it there before it pays or lets the panel pick one. What
 * comes out is caught by a URL handler, a message box watcher and an external barcode reader, then
 * compared with the saved data.
 */
#include "info_panels_fixture.h"

#include "browse/desktop_apps_fixture.h"
#include "browse/payment_qr.h"
#include "model/document_links.h"
#include "settings/default_templates.h"
#include "test_pictures.h"
#include "ui/inspector/payee_account.h"
#include "ui/payment/payment_qr_popover.h"
#include "ui/toolkit/buttons.h"
#include "ui/toolkit/iban_controls.h"
#include "ui/toolkit/localize.h"
#include "zimkit/string.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

namespace {

// Two different IBANs that both pass the check, so a test can tell whether the receipt's own or
// the contact's was used.
const QString kIban = QStringLiteral("DE89370400440532013000");
const QString kContactIban = QStringLiteral("AT611904300234573201");

/// Takes the URLs the desktop is asked to open for one scheme.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    explicit UrlCatcher(const QString& scheme)
        : m_scheme(scheme)
    {
        // Qt calls the handler by its name, so open() has to stay a slot with this spelling; a
        // rename would still compile.
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // The handler is registered for the whole process, so it has to go with the object or later
    // tests would still be routed here.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(m_scheme); }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }

private:
    QString m_scheme;
};

/// What a message box showed: its text and its buttons' titles.
struct ShownBox {
    QString text;
    QStringList buttons;
};

// Starts each test from the same saved receipt, contact and paying account, with no payment method
// stored. A failed assertion in SetUp() or in reset() called from it keeps the test body from
// running.
class InfoBankTest : public InfoPanelTest {
protected:
    void SetUp() override
    {
        InfoPanelTest::SetUp();
        ASSERT_TRUE(zrLoadStringTable());
        // Settings outlive a single test, so the method is removed here and again in TearDown(); a
        // leftover one would change which method the panel starts with.
        QSettings().remove(ZRInfoBank::payAppKey());
        contact = ContactSchema::qvCreateRecordWithMoc(
            moc(), QStringLiteral("c-shop"), QStringLiteral("Müller Bürobedarf"));
        reset();
    }
    /// The receipt, its contact and the paying account as the tests start from, saved.
    void reset()
    {
        // The contact's IBAN differs from the receipt's, which takes precedence as long as it is
        // set.
        contact->setIban(kContactIban);
        receipt->setContact(contact->uid());
        receipt->setIban(kIban);
        receipt->setCurrencyCode(QStringLiteral("EUR"));
        receipt->setGross(decimal("119.00"));
        shared->setSSepaDebitorName(QStringLiteral("Erika Mustermann"));
        shared->setSSepaDebitorIBAN(QStringLiteral("DE02120300000000202051"));
        shared->setSSepaDebitorBIC(QString());
        // With this template the reason for the receipt comes out as "Receipt", which the URL and
        // SEPA file tests look for.
        shared->setSTemplateBankReason(defaultTemplateBankReason());
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
        DocumentSchema::setDefaultCurrencyCode(moc(), QStringLiteral("EUR"));
    }
    void TearDown() override
    {
        QSettings().remove(ZRInfoBank::payAppKey());
        InfoPanelTest::TearDown();
    }

    /// The program's panel (from the standard factory) in a shown window.
    ZRInfoBank* bank()
    {
        // Returns null if the factory gives no panel of this type. ASSERT macros need a void
        // function, so the failure is only recorded here and callers assert on the result.
        auto* made = dynamic_cast<ZRInfoBank*>(
            zrStandardInspectorPanels()->makePanel(QStringLiteral("ZRInfoBank"), &library.open.library));
        EXPECT_TRUE(made) << "the factory has the bank panel";
        if (!made)
            return nullptr;
        // The fixture's member keeps the pointer as well, so a test that deletes the panel must
        // also set the member to null. Several tests hide that member behind a local variable of
        // the same name.
        panel = made;
        made->view()->resize(320, made->view()->sizeHint().height());
        // The receipt is set before the window shows. By the time this method returns, the menu is
        // filled and a method is stored, so settings and the fake desktop have to be prepared
        // before the call.
        made->setRepresentedObject(zrDocumentVariant(receipt));
        made->view()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(made->view()));
        return made;
    }
    // Titles in menu order, which matters because the first entry is the method used when none is
    // stored.
    static QStringList menuTitles(const ZRInfoBank& panel)
    {
        QStringList titles;
        for (const QAction* item : panel.methodMenu()->actions())
            titles.append(item->text());
        return titles;
    }
    // Finds an entry by the method id kept in its data, the same id that is stored in the
    // settings; null if the menu has no such method.
    static QAction* menuItem(const ZRInfoBank& panel, const QString& id)
    {
        for (QAction* item : panel.methodMenu()->actions())
            if (item->data().toString() == id)
                return item;
        return nullptr;
    }
    static QString storedMethod() { return QSettings().value(ZRInfoBank::payAppKey()).toString(); }
    /// Runs `pay` and records the message box it shows, pressing its first button.
    static std::optional<ShownBox> boxShownBy(const std::function<void()>& pay)
    {
        std::optional<ShownBox> shown;
        // The watch is set before pay() because the box can come up inside that call. The lambda
        // writes to shown by reference, so the watch is declared after it and ends first. Without
        // a box the result stays empty, which is how callers tell that nothing was reported.
        const auto watch = answerNextMessageBox([&shown](QMessageBox* box) -> QAbstractButton* {
            ShownBox seen { box->text(), {} };
            for (QAbstractButton* button : box->buttons())
                seen.buttons.append(button->text());
            shown = seen;
            return box->buttons().value(0);
        });
        pay();
        return shown;
    }

    ContactSchema* contact = nullptr;
};

// The help button needs a help site; without one it is not offered.
TEST_F(InfoBankTest, TheHelpButtonIsOfferedOnlyWithAHelpSite)
{
    for (const bool site : { false, true }) {
        if (site)
            QSettings().setValue(QStringLiteral("HelpHost"), QStringLiteral("help.example.com"));
        else
            QSettings().remove(QStringLiteral("HelpHost"));
        // A new panel is made for each setting, after the setting is in place.
        ZRInfoBank* made = bank();
        ASSERT_TRUE(made);
        auto* help = made->view()->findChild<QToolButton*>(QStringLiteral("bankingHelpButton"));
        ASSERT_TRUE(help);
        // isHidden() reads the button's own flag, so the answer does not depend on whether its
        // parents are on screen.
        EXPECT_EQ(help->isHidden(), !site);
        delete made;
        panel = nullptr;
    }
    QSettings().remove(QStringLiteral("HelpHost"));
}

TEST_F(InfoBankTest, TheFieldShowsTheIbanPaidTo)
{
    // The one panel stays open through all the changes below; each save alone has to bring it up
    // to date.
    ZRInfoBank* panel = bank();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->ibanField()->text(), kIban);
    EXPECT_EQ(panel->iban(), kIban);

    // A document without IBAN is paid to its contact's, shown as the placeholder.
    receipt->setIban(QString());
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    EXPECT_EQ(panel->ibanField()->text(), QString());
    EXPECT_EQ(panel->ibanField()->placeholderText(), kContactIban);
    // iban() gives the IBAN that will be paid to, while the field's text stays empty to show that
    // the receipt has none of its own.
    EXPECT_EQ(panel->iban(), kContactIban);
    contact->setIban(kIban);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    EXPECT_EQ(panel->ibanField()->placeholderText(), kIban) << "follows the contact's IBAN";
    receipt->setContact(QString());
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    // With neither a receipt IBAN nor a contact, only the generic hint is left.
    EXPECT_EQ(panel->ibanField()->placeholderText(), QStringLiteral("IBAN"));

    // Typing a valid IBAN stores it in its electronic form; an invalid one is not taken.
    type(panel->ibanField(), QStringLiteral("at61 1904 3002 3457 3201"));
    EXPECT_EQ(receipt->iban(), kContactIban);
    // Differs from kIban only in its last digit, so the check digits 89 no longer fit. The receipt
    // keeps the IBAN from the step before.
    type(panel->ibanField(), QStringLiteral("DE89370400440532013001"));
    EXPECT_EQ(receipt->iban(), kContactIban);
}

// Checks the rule twice for each control: by asking isValidObject() and by trying to leave the
// control with Tab.
TEST_F(InfoBankTest, IbanControlsTakeOnlyEmptyOrValidIbans)
{
    const struct {
        const char* text;
        bool taken;
    } cases[] = {
        { "", true },
        { "DE89 3704 0044 0532 0130 00", true },
        { "de89370400440532013000", true },
        { "DE89370400440532013001", false }, // wrong check digits
        { "no IBAN", false },
    };
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new ZRIBANTextField(&window);
    auto* combo = new ZRIBANComboBox(&window);
    auto* next = new QLineEdit(&window);
    layout->addWidget(field);
    layout->addWidget(combo);
    layout->addWidget(next);
    // Keyboard focus needs an active window; without one the waits for focus below would fail.
    ASSERT_TRUE(showActive(&window));
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(field->isValidObject(text), c.taken) << c.text;
        EXPECT_EQ(combo->isValidObject(text), c.taken) << c.text;
        for (QWidget* control : { static_cast<QWidget*>(field), static_cast<QWidget*>(combo) }) {
            // The combo box reports the end of an edit through its inner line edit, so the signal
            // is taken from there.
            QLineEdit* edit = control == field ? field : combo->lineEdit();
            int ended = 0;
            const auto counting = QObject::connect(edit, &QLineEdit::editingFinished, [&ended] { ++ended; });
            control->setFocus();
            ASSERT_TRUE(waitUntil([control] { return control->hasFocus(); }));
            edit->setText(text);
            // The key goes to whichever widget really holds the focus, as it would for a user.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Tab runs in order of creation: field, combo, next. Accepted text in the field leads
            // to the combo and in the combo to next; refused text leads back to the same control.
            QWidget* expected = c.taken ? (control == field ? static_cast<QWidget*>(combo) : next) : control;
            EXPECT_TRUE(waitUntil([expected] { return expected->hasFocus(); }))
                << c.text << (control == field ? " (field)" : " (list)");
            // Refused text ends no edit; the focus came back to the control.
            EXPECT_EQ(ended > 0, c.taken) << c.text;
            // The lambda refers to ended, which is gone after this round, so the connection must
            // not outlive it.
            QObject::disconnect(counting);
            // Empty text is accepted, so the control does not hold on to the focus when the next
            // round moves it.
            edit->clear();
        }
    }
}

TEST_F(InfoBankTest, WithoutBankingApplicationsTheMenuHoldsTheSepaMethods)
{
    // No handler is installed on it, so the menu cannot pick up banking applications from the
    // machine running the test.
    FakeDesktop desktop;
    ZRInfoBank* panel = bank();
    ASSERT_TRUE(panel);
    EXPECT_EQ(menuTitles(*panel), (QStringList { QStringLiteral("SEPA"), QStringLiteral("SEPA QR Code") }));
    EXPECT_TRUE(panel->hasMenu());
    EXPECT_FALSE(panel->dropdownView()->isHidden());
    EXPECT_EQ(panel->menuButton()->popupMenu(), panel->methodMenu());
    EXPECT_EQ(storedMethod(), QStringLiteral("sepa")) << "nothing stored: the first method";
    EXPECT_FALSE(panel->button()->icon().isNull());
}

TEST_F(InfoBankTest, AnInstalledBankingApplicationComesFirstAndChoosingItPays)
{
    FakeDesktop desktop;
    // The panel finds the application by the URL scheme it handles and stores its own id for it,
    // not the desktop file's name. The icon file does not exist, yet the entry is still expected
    // under its title.
    desktop.installHandler(QStringLiteral("org.example.Banking.desktop"), QStringLiteral("bank"),
        QStringLiteral("Example Banking"), QStringLiteral("/nonexistent/icon.png"));
    const UrlCatcher catcher(QStringLiteral("bank"));
    {
        ZRInfoBank* first = bank();
        ASSERT_TRUE(first);
        EXPECT_EQ(menuTitles(*first),
            (QStringList {
                QStringLiteral("Example Banking"), QStringLiteral("SEPA"), QStringLiteral("SEPA QR Code") }));
        EXPECT_EQ(storedMethod(), QStringLiteral("com.moneymoney-app.retail"));
        first->setRepresentedObject(QVariant());
        delete first;
        panel = nullptr;
    }

    // A stored application that has gone gives way to the first method.
    QSettings().setValue(ZRInfoBank::payAppKey(), QStringLiteral("com.syniumsoftware.ifinance4"));
    ZRInfoBank* second = bank();
    ASSERT_TRUE(second);
    // The stored id belongs to an application that is not installed here, so the panel replaces it
    // in the settings too, not just in its menu.
    EXPECT_EQ(storedMethod(), QStringLiteral("com.moneymoney-app.retail"));

    // Choosing a method pays at once.
    second->handleChange(menuItem(*second, QStringLiteral("sepa_qr")));
    EXPECT_EQ(storedMethod(), QStringLiteral("sepa_qr"));
    // An image means the QR code was made; the catcher staying empty below shows that this method
    // opens no URL.
    EXPECT_FALSE(second->image().isNull());
    second->popover()->hide();
    EXPECT_TRUE(catcher.opened.isEmpty());
    QAction* app = menuItem(*second, QStringLiteral("com.moneymoney-app.retail"));
    ASSERT_TRUE(app);
    second->handleChange(app);
    // Stops here if nothing was opened, since first() needs a list that is not empty.
    ASSERT_EQ(catcher.opened.size(), 1);
    // The URL is taken fully encoded, so the umlauts in the name also show that it was escaped and
    // reads back intact.
    const QMap<QString, QString> query = parseQuery(catcher.opened.first().toString(QUrl::FullyEncoded));
    EXPECT_EQ(catcher.opened.first().host(), QStringLiteral("singlepayment"));
    EXPECT_EQ(query.value(QStringLiteral("name")), QStringLiteral("Müller Bürobedarf"));
    EXPECT_EQ(query.value(QStringLiteral("iban")), kIban);
    EXPECT_EQ(query.value(QStringLiteral("reason1")), QStringLiteral("Receipt")) << "the bank-reason template";
    EXPECT_TRUE(query.contains(QStringLiteral("reason4")));

    // Text selected in the PDF pays with the stored method, as the reason.
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldPerformPayment(), QStringLiteral("Order\n4711"));
    ASSERT_EQ(catcher.opened.size(), 2);
    EXPECT_EQ(parseQuery(catcher.opened.last().toString(QUrl::FullyEncoded)).value(QStringLiteral("reason1")),
        QStringLiteral("Order 4711"));
    // Without a document the panel does not answer the notice.
    second->setRepresentedObject(QVariant());
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldPerformPayment(), QStringLiteral("Order"));
    EXPECT_EQ(catcher.opened.size(), 2);
}

// Accepts the save dialog once for a path that can be written and once for one that cannot, using
// the same panel.
TEST_F(InfoBankTest, TheSepaFileIsSavedWhereTheUserChooses)
{
    QSettings().setValue(ZRInfoBank::payAppKey(), QStringLiteral("sepa"));
    ZRInfoBank* panel = bank();
    ASSERT_TRUE(panel);
    QTemporaryDir dir;
    const struct {
        const char* name;
        QString path;
        bool written;
    } cases[] = {
        { "a writable folder", dir.filePath(QStringLiteral("out/sepa.xml")), true },
        { "a folder that does not exist", dir.filePath(QStringLiteral("missing/deeper/sepa.xml")), false },
    };
    // Only "out" is created. "missing/deeper" stays absent, which makes the second write fail.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Returns with the dialog still open, so the test can inspect it and choose the path
        // itself.
        panel->doPayment();
        QFileDialog* dialog = panel->saveDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->selectedFiles().value(0).section(QLatin1Char('/'), -1), QStringLiteral("sepa.xml"));
        dialog->selectFile(c.path);
        // accept() is protected in QFileDialog but public in QDialog, hence the cast; being
        // virtual, it still runs the file dialog's own version. The file is written during this
        // call, so the box for a failed write has to be awaited here.
        const std::optional<ShownBox> box = boxShownBy([dialog] { static_cast<QDialog*>(dialog)->accept(); });
        EXPECT_EQ(QFile::exists(c.path), c.written);
        EXPECT_EQ(box.has_value(), !c.written) << "a failed write is shown";
        if (box) {
            EXPECT_EQ(box->text, QStringLiteral("The SEPA file could not be saved"));
        }
        if (c.written) {
            QFile file(c.path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString xml = QString::fromUtf8(file.readAll());
            EXPECT_TRUE(xml.contains(QLatin1String("<Ustrd>Receipt</Ustrd>")));
            EXPECT_TRUE(xml.contains(QLatin1String("<IBAN>DE89370400440532013000</IBAN>")));
        }
    }
}

TEST_F(InfoBankTest, RefusedPaymentsShowOneAlertAndWriteNothing)
{
    // Each change spoils one thing in the valid starting data. The missing IBAN cases clear the
    // contact's as well, because an empty receipt IBAN alone would fall back to it.
    const struct {
        const char* method;
        std::function<void()> change;
        const char* message;
        const char* button;
    } cases[] = {
        { "sepa", [this] { receipt->setGross(decimal("0")); }, "Amount is missing", "OK" },
        { "sepa", [this] { receipt->setIban(QStringLiteral("DE89370400440532013001")); }, "IBAN fails its check",
            "OK" },
        { "sepa", [this] { receipt->setCurrencyCode(QStringLiteral("USD")); }, "Currency not supported", "OK" },
        { "sepa", [this] { shared->setSSepaDebitorIBAN(QString()); }, "SEPA Setup", "Open settings" },
        { "sepa",
            [this] {
                receipt->setIban(QString());
                contact->setIban(QString());
            },
            "IBAN is missing", "OK" },
        { "sepa_qr",
            [this] {
                receipt->setIban(QString());
                contact->setIban(QString());
            },
            "IBAN is missing", "OK" },
    };
    ZRInfoBank* panel = bank();
    ASSERT_TRUE(panel);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Undoes the previous change; otherwise the zero amount of the first case, for example,
        // would still be there in the second.
        reset();
        c.change();
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
        // The panel already exists, so this also relies on doPayment() reading the stored method
        // at the time of payment.
        QSettings().setValue(ZRInfoBank::payAppKey(), QString::fromLatin1(c.method));
        const std::optional<ShownBox> box = boxShownBy([panel] { panel->doPayment(); });
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text, QString::fromLatin1(c.message));
        // Compares the whole list, so an extra button would fail as well. Only the missing paying
        // account offers the way to the settings.
        EXPECT_EQ(box->buttons, QStringList { QString::fromLatin1(c.button) });
        EXPECT_FALSE(panel->saveDialog()) << "no file";
        EXPECT_TRUE(panel->image().isNull()) << "no QR code";
    }
}

/// What zbarimg reads from the picture: the code's bytes as UTF-8 (left as bytes, since without an
/// ECI marker zbar guesses a character set for them).
QString zbarRead(const QImage& image)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    EXPECT_TRUE(image.save(path));
    QProcess zbar;
    // The raw option leaves out the symbol type before the data, and the binary setting keeps
    // zbarimg from converting the bytes.
    zbar.start(
        QStringLiteral("zbarimg"), { QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), path });
    EXPECT_TRUE(zbar.waitForFinished(60000));
    QString text = QString::fromUtf8(zbar.readAllStandardOutput());
    // Drops at most one closing line break, so line breaks belonging to the payload are kept.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

TEST_F(InfoBankTest, TheQrCodeReadsBackAsThePaymentPayload)
{
    QSettings().setValue(ZRInfoBank::payAppKey(), QStringLiteral("sepa_qr"));
    ZRInfoBank* panel = bank();
    ASSERT_TRUE(panel);
    const QString reason = QStringLiteral("Rechnung 2024-117 für Büromaterial, Kundennummer 99812, "
                                          "bitte bis Ende Mai zahlen");
    // The reason has 81 characters and the code carries 69, so it ends at "bitte bis End". A
    // shorter text would leave the cut untested.
    ASSERT_GT(reason.size(), 69);
    // The notice pays with the stored method, here the QR code, and its text replaces the reason
    // from the template.
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldPerformPayment(), reason);
    ASSERT_FALSE(panel->image().isNull());
    EXPECT_TRUE(panel->popover()->isVisible());
    // The payload holds one field per line, and empty fields keep their line. A dropped one would
    // shift everything after it, so the blank lines after SCT and after the amount are part of the
    // check.
    EXPECT_EQ(zbarRead(panel->image()),
        QStringLiteral("BCD\n002\n1\nSCT\n\nMüller Bürobedarf\nDE89370400440532013000\nEUR119.00\n\n\n")
            + reason.left(69));
    panel->popover()->hide();
}

TEST_F(InfoBankTest, ScreenshotsOfThePanelAndTheQrCode)
{
    FakeDesktop desktop;
    // Without its own IBAN the receipt is paid to the contact's, so the picture shows the
    // placeholder.
    receipt->setIban(QString());
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    QSettings().setValue(ZRInfoBank::payAppKey(), QStringLiteral("sepa_qr"));
    ZRInfoBank* panel = bank();
    ASSERT_TRUE(panel);
    // Lets pending layout and paint events finish before the panel is grabbed.
    QApplication::processEvents();
    // A fatal failure inside the helper would only leave the helper; the macro makes it end this
    // test too.
    ASSERT_NO_FATAL_FAILURE(keepTestPicture(panel->view()->grab().toImage(), QStringLiteral("bank_panel.png")));
    panel->doPayment();
    ASSERT_TRUE(panel->popover()->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->popover()));
    QApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(keepTestPicture(panel->popover()->grab().toImage(), QStringLiteral("bank_qr_popover.png")));
    // Reads the popover's own image rather than the panel's, and only asks that the code can be
    // read at all.
    EXPECT_FALSE(zbarRead(panel->popover()->image()).isEmpty());
    panel->popover()->hide();
}

} // namespace

#include "test_payee_account.moc"
