// The process-wide centre of string-named notifications that ties the subsystems together.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

/// One posted notification: its name, its object (a uid, a path, a count, a small map …) and user info.
struct QVNotification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

using QVNotificationObserver = std::function<void(const QVNotification&)>;

class QVNotificationCenter;

/// Keeps one observer registered: destroying or resetting the token removes it. Move-only.
class [[nodiscard]] QVObserverToken {
public:
    QVObserverToken() = default;
    QVObserverToken(QVObserverToken&& other) noexcept;
    QVObserverToken& operator=(QVObserverToken&& other) noexcept;
    QVObserverToken(const QVObserverToken&) = delete;
    QVObserverToken& operator=(const QVObserverToken&) = delete;
    ~QVObserverToken();

    /// Removes the observer now; after this returns it is not called by any later post.
    void reset();
    bool isActive() const { return m_center != nullptr; }

private:
    friend class QVNotificationCenter;
    QVObserverToken(QVNotificationCenter* center, quint64 id)
        : m_center(center)
        , m_id(id)
    {
    }
    QVNotificationCenter* m_center = nullptr;
    quint64 m_id = 0;
};

/// Delivers each post synchronously on the posting thread to the observers of its name.
/// Thread-safe. An observer removed before its turn in a running delivery is not called; one
/// added during a delivery first hears the next post. An observer running on another thread
/// at the moment it is removed runs to its end.
class QVNotificationCenter {
public:
    QVNotificationCenter() = default;
    QVNotificationCenter(const QVNotificationCenter&) = delete;
    QVNotificationCenter& operator=(const QVNotificationCenter&) = delete;

    /// The centre every subsystem uses; it lives for the whole process.
    static QVNotificationCenter& defaultCenter();

    /// Calls `observer` for every notification named `name`; with `object`, only for those whose
    /// object equals it. The centre must outlive the token.
    QVObserverToken addObserver(
        const QString& name, QVNotificationObserver observer, std::optional<QVariant> object = std::nullopt);

    void post(const QString& name, const QVariant& object = QVariant(), const QVariantMap& userInfo = {});
    void post(const QVNotification& notification);

private:
    friend class QVObserverToken;
    struct Entry {
        quint64 id = 0;
        std::optional<QVariant> object;
        QVNotificationObserver observer;
        bool removed = false; // guarded by m_mutex
    };
    void remove(quint64 id);
    bool isRemoved(const Entry& entry) const;

    mutable std::mutex m_mutex;
    quint64 m_nextId = 1;
    std::unordered_map<QString, std::vector<std::shared_ptr<Entry>>> m_byName;
    std::unordered_map<quint64, QString> m_nameById;
};
