// A user notification (a desktop notice) and the centre that delivers it. The import reports its
// batches through one; the application shell answers when the user activates a notice.
#pragma once

#include <QImage>
#include <QString>
#include <QVariantMap>

struct ZimUserNotification {
    QString title;
    QString subtitle;
    QString informativeText;
    /// Handed back when the user activates the notice ({"uid": document uid} selects it).
    QVariantMap userInfo;
    QImage contentImage; ///< null: none
    bool defaultSound = true;
    /// The title of the notice's button; empty: the centre's own ("Open").
    QString actionTitle;
};

class ZimUserNotificationCenter {
public:
    virtual ~ZimUserNotificationCenter() = default;
    /// Shows the notice. Main thread.
    virtual void deliver(const ZimUserNotification& notification) = 0;
};
