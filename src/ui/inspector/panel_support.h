// What the date, amount and tax panels share: telling the detail view which field is being edited,
// lighting a field up for a found value under the pointer, and following the shown document's
// changes. Main thread.
#pragma once

#include "foundation/notification_center.h"

#include <QColor>
#include <QMetaObject>
#include <QStringList>

#include <functional>

class DocumentSchema;
class QObject;
class QWidget;
class ZRInspectorPanelFactory;

/// Posts NOTIFICATION_didActivateTextField (or, with `active` false, didDeactivateTextField) with
/// the field as object and as userInfo "field".
void zrPostFieldActivation(QObject* field, bool active);

/// Calls `handle` on the main thread with the userInfo of every value-highlight notice while the
/// token lives; `owner` going away ends the calls too.
QVObserverToken zrObserveValueHighlights(QObject* owner, std::function<void(const QVariantMap& info)> handle);

/// The field's background for a highlight notice: its "color" when its "name" is `name`, else its
/// "defaultColor".
void zrApplyValueHighlight(QWidget* field, const QString& name, const QVariantMap& info);
/// The background a field shows now.
QColor zrFieldBackground(const QWidget* field);

/// Calls `changed` whenever the document's context reports a change of one of its `keys` (an edit,
/// an undo, a click in the PDF). Disconnect the answer when the document goes.
QMetaObject::Connection zrFollowDocument(
    QObject* receiver, DocumentSchema* document, const QStringList& keys, std::function<void()> changed);

/// Registers the date, payment, amount and tax panels under their names.
void zrRegisterDateAndAmountPanels(ZRInspectorPanelFactory& factory);
