// The PDF view's context menu: the value items of the value under the pointer, the selection items, the
// "PDF Document" submenu with the page commands, and the view's own zoom and display-mode items.
#include "model/schema.h"
#include "pdfview/pdf_value_actions.h"
#include "settings/tax_rate.h"
#include "ui/detail/pdf_controller.h"
#include "ui/detail/pdf_pane.h"
#include "ui/detail/pdf_view.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/menu.h"

#include <QActionGroup>

namespace {

// The menu is the connection's context object, so the action's closure goes away with the menu.
// The returned item lets callers adjust its state, text or visibility in the same statement.
QAction* addItem(QMenu& menu, const char* key, std::function<void()> action)
{
    QAction* item = menu.addAction(localizedText(QString::fromUtf8(key)));
    QObject::connect(item, &QAction::triggered, &menu, std::move(action));
    return item;
}

} // namespace

// The page index is stored before any item is built, because the page commands read it later, when
// an item is triggered. A point for which the layout gives no page stores -1.
QMenu* ZRPDFView::menuForPoint(const QPoint& containerPoint, QWidget* parent)
{
    auto* menu = new ZRMenu(parent);
    const std::optional<int> page = m_layout.pageAt(containerPoint, true);
    m_currentPageIndex = page.value_or(-1);
    // This null check also covers addValueItems, which uses m_viewController without testing it
    // again.
    if (m_viewController && m_viewController->isPointerInsideOfButton() != 0) {
        addValueItems(*menu);
        menu->addSeparator();
    }
    addSelectionItems(*menu);
    menu->addSeparator();
    // The submenu gets the menu as its parent because QMenu::addMenu does not take ownership; this
    // way both are deleted together.
    QMenu* pdfMenu = qvPDFMenu(menu);
    pdfMenu->setTitle(localizedText(QStringLiteral("PDF Document")));
    menu->addMenu(pdfMenu);
    menu->addSeparator();
    addViewItems(*menu);
    return menu;
}

// Offers the commands that suit the type of the element under the pointer. The items capture only
// the action and an optional rate, not the element, so nothing here keeps the element alive once
// the menu is built.
void ZRPDFView::addValueItems(QMenu& menu)
{
    const std::shared_ptr<const ZRFoundElement> element = m_viewController->currentElement();
    ZRPDFController* controller = m_pdfController;
    if (!element || !controller || !controller->document())
        return;
    // The menu may outlive the controller. The QPointer then turns null and a triggered item does
    // nothing.
    QPointer<ZRPDFController> target(controller);
    auto run = [target](PDFValueAction action, std::optional<double> rate = std::nullopt) {
        return [target, action, rate] {
            if (target)
                target->doSetValue(action, rate);
        };
    };
    // The first matching branch wins, so the plain-string test is reached only for elements that
    // are not a number, a date or an IBAN. An element that fits no branch adds nothing.
    if (dynamic_cast<const ZRFoundNumber*>(element.get())) {
        addItem(menu, "Set Amount", run(PDFValueAction::setAmount));
        for (const double rate : controller->taxRates()) {
            // The title needs the rate filled in, which addItem cannot do, so this action is built
            // by hand. The numeric rate is also kept as the action's data, readable without
            // parsing the translated title.
            QAction* item = menu.addAction(localizedFormat(QStringLiteral("Set Tax as %@%%"), { formatTaxRate(rate) }));
            item->setData(rate);
            connect(item, &QAction::triggered, &menu, run(PDFValueAction::setTax, rate));
        }
    } else if (dynamic_cast<const ZRFoundDate*>(element.get())) {
        addItem(menu, "Set Date", run(PDFValueAction::setDate));
    } else if (dynamic_cast<const ZRFoundIBAN*>(element.get())) {
        addItem(menu, "Set IBAN", run(PDFValueAction::setIBAN));
        addItem(menu, "Set IBAN for Contact", run(PDFValueAction::setIBANForContact));
    } else if (isPlainStringValue(*element)) {
        addItem(menu, "Set Title", run(PDFValueAction::setTitle));
        addItem(menu, "Set Reference", run(PDFValueAction::setReference));
    }
}

// The selection is read once, while the menu is built, and fixes which items are enabled. On
// triggering, only the kind of action goes to the controller, not this text. The reference item
// stays enabled with an empty selection.
void ZRPDFView::addSelectionItems(QMenu& menu)
{
    QPointer<ZRPDFController> target(m_pdfController);
    const QString selection = normalizedSelectionString();
    auto run = [target](PDFSelectionAction action) {
        return [target, action] {
            if (target)
                target->doSelection(action);
        };
    };
    addItem(menu, "Set selection as contact", run(PDFSelectionAction::contact))->setEnabled(!selection.isEmpty());
    addItem(menu, "Set selection as reference", run(PDFSelectionAction::reference));
    addItem(menu, "Set selection as title", run(PDFSelectionAction::title))->setEnabled(!selection.isEmpty());
    addItem(menu, "Add selection to note", run(PDFSelectionAction::note))->setEnabled(!selection.isEmpty());
    const DocumentSchema* document = m_pdfController ? m_pdfController->document() : nullptr;
    QAction* payment = addItem(menu, "Payment with purpose", [target] {
        if (target)
            target->doCreatePayment();
    });
    // The null test must come first, since the document is dereferenced for the second one.
    // Without a controller or document the item is hidden, not just disabled.
    payment->setVisible(document && pdfCanPayWithPurpose(*document, selection));
}

// Each command is a pointer to a controller method without arguments, so the page to act on has to
// be known from elsewhere: menuForPoint stores it before calling this.
QMenu* ZRPDFView::qvPDFMenu(QWidget* parent)
{
    auto* menu = new ZRMenu(parent);
    QPointer<ZRPDFController> target(m_pdfController);
    auto run = [target](void (ZRPDFController::*action)()) {
        return [target, action] {
            if (target)
                (target->*action)();
        };
    };
    addItem(*menu, "Rotate page to the left", run(&ZRPDFController::doPDFPageRotateLeft));
    addItem(*menu, "Rotate page to the right", run(&ZRPDFController::doPDFPageRotateRight));
    addItem(*menu, "Remove page", run(&ZRPDFController::doPDFPageRemove));
    menu->addSeparator();
    addItem(*menu, "Append PDF document...", run(&ZRPDFController::doPDFAppend))
        ->setText(localize(QStringLiteral("Append PDF document...")));
    addItem(*menu, "Remove PDF document", run(&ZRPDFController::doPDFRemove));
    // This has to run after the last item is added, as an item added below it would stay enabled
    // while no PDF is shown.
    for (QAction* item : menu->actions())
        item->setEnabled(m_document != nullptr);
    return menu;
}

// These items act on the view itself, so they work without a controller.
void ZRPDFView::addViewItems(QMenu& menu)
{
    addItem(menu, "Copy", [this] { copySelection(); })->setEnabled(!isCurrentSelectionEmpty());
    menu.addSeparator();
    addItem(menu, "Zoom In", [this] { zoomIn(); });
    addItem(menu, "Zoom Out", [this] { zoomOut(); });
    // A scale of 1 is one view pixel per point: a page 612 points wide becomes 612 pixels wide.
    addItem(menu, "Actual Size", [this] { setScaleFactor(1); });
    // The handler flips the view's current flag and ignores the action's own check mark, which is
    // only set from that flag when the menu is built.
    QAction* fit = addItem(menu, "Automatically Resize", [this] { setAutoScales(!m_autoScales); });
    fit->setCheckable(true);
    fit->setChecked(m_autoScales);
    menu.addSeparator();
    // An action group is exclusive by default, so checking one mode unchecks the others.
    auto* modes = new QActionGroup(&menu);
    const std::pair<const char*, PDFDisplayMode> items[] = { { "Single Page", PDFDisplayMode::singlePage },
        { "Single Page Continuous", PDFDisplayMode::singlePageContinuous }, { "Two Pages", PDFDisplayMode::twoUp },
        { "Two Pages Continuous", PDFDisplayMode::twoUpContinuous } };
    for (const auto& [key, mode] : items) {
        // The init-capture gives each closure its own copy of the mode; a structured binding
        // cannot be captured by plain name in C++17.
        QAction* item = addItem(menu, key, [this, mode = mode] { setDisplayMode(mode); });
        item->setCheckable(true);
        item->setChecked(m_mode == mode);
        modes->addAction(item);
    }
}
