/*
 * Links the date and amount panels to the rest of the inspector. Notices go out when a field
 * becomes active or inactive, highlight notices come in and recolour a field, and changes of the
 * shown document call back into the panel. The two observing functions return the token or
 * connection with which the panel ends them. The last function gives the factory a maker for each
 * of four panels, and a panel is created only when its maker is called.
 */
#include "ui/inspector/panel_support.h"

#include "foundation/constants.h"
#include "foundation/log.h"
#include "model/schema.h"
#include "store/object_context.h"
#include "ui/inspector/date_editors.h"
#include "ui/inspector/info_tax_values.h"
#include "ui/inspector/panel_factory.h"
#include "ui/inspector/receipt_totals.h"
#include "ui/toolkit/record_observer.h"

#include <QPointer>
#include <QWidget>

void zrPostFieldActivation(QObject* field, bool active)
{
    ZIM_ASSERT_MAIN();
    const QVariant object = QVariant::fromValue<QObject*>(field);
    QVNotificationCenter::defaultCenter().post(
        active ? NOTIFICATION_didActivateTextField() : NOTIFICATION_didDeactivateTextField(), object,
        { { QStringLiteral("field"), object } });
}

QVObserverToken zrObserveValueHighlights(QObject* owner, std::function<void(const QVariantMap& info)> handle)
{
    QPointer<QObject> guard(owner);
    return QVNotificationCenter::defaultCenter().addObserver(
        NOTIFICATION_shouldUpdateValueHighlights(), [guard, handle](const QVNotification& notification) {
            // A copy, because off the main thread the handler runs later from the event loop,
            // after this callback has returned.
            const QVariantMap info = notification.userInfo;
            if (zimQueueIsMain()) {
                if (guard)
                    handle(info);
                return;
            }
            if (guard)
                QMetaObject::invokeMethod(
                    guard.data(),
                    [guard, handle, info] {
                        if (guard)
                            handle(info);
                    },
                    Qt::QueuedConnection);
        });
}

void zrApplyValueHighlight(QWidget* field, const QString& name, const QVariantMap& info)
{
    ZIM_ASSERT_MAIN();
    if (!field)
        return;
    // For the field "gross", a notice named "gross" picks "color"; one named "net" picks
    // "defaultColor", which puts out an earlier highlight.
    const bool lit = info.value(QStringLiteral("name")).toString() == name;
    const QVariant color = info.value(lit ? QStringLiteral("color") : QStringLiteral("defaultColor"));
    // An absent key gives an invalid variant, so a notice without the chosen colour leaves the
    // background as it is.
    if (!color.canConvert<QColor>())
        return;
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, color.value<QColor>());
    field->setPalette(palette);
}

QColor zrFieldBackground(const QWidget* field) { return field->palette().color(QPalette::Base); }

QMetaObject::Connection zrFollowDocument(
    QObject* receiver, DocumentSchema* document, const QStringList& keys, std::function<void()> changed)
{
    // Compared by address only: the panel disconnects before its document goes.
    const ManagedObject* shown = document;
    // The callback keeps its own keys and function, so the caller's may go out of scope.
    return zrObserveContext(receiver, shown, [shown, keys, changed = std::move(changed)](const ChangeSet& set) {
        if (zrChangesTouch(set, shown, keys))
            changed();
    });
}

void zrRegisterDateAndAmountPanels(ZRInspectorPanelFactory& factory)
{
    factory.registerPanel(QStringLiteral("ZRInfoDate"),
        [](ZRQuorvelLibrary* library) { return ZRViewController::create<ZRInfoDate>(library); });
    factory.registerPanel(QStringLiteral("ZRInfoPayment"),
        [](ZRQuorvelLibrary* library) { return ZRViewController::create<ZRInfoPayment>(library); });
    factory.registerPanel(QStringLiteral("ZRInfoGross"),
        [](ZRQuorvelLibrary* library) { return ZRViewController::create<ZRInfoGross>(library); });
    factory.registerPanel(QStringLiteral("ZRInfoTaxValues"),
        [](ZRQuorvelLibrary* library) { return ZRViewController::create<ZRInfoTaxValues>(library); });
}
