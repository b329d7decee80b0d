/*
 * Observers live in shared entries listed by name, and a second map leads from an id back to its
 * name, so a token needs to hold only the centre and its id. A post copies the matching list under
 * the mutex and calls the observers after releasing it, checking before each call whether the
 * entry was removed meanwhile. Both maps change together under that mutex.
 */
#include "foundation/notification_center.h"

// The source is left without a centre, so its destructor removes nothing.
QVObserverToken::QVObserverToken(QVObserverToken&& other) noexcept
    : m_center(std::exchange(other.m_center, nullptr))
    , m_id(std::exchange(other.m_id, 0))
{
}

QVObserverToken& QVObserverToken::operator=(QVObserverToken&& other) noexcept
{
    if (this != &other) {
        reset();
        m_center = std::exchange(other.m_center, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

QVObserverToken::~QVObserverToken() { reset(); }

void QVObserverToken::reset()
{
    // The pointer is cleared first, so a second reset or the later destructor does nothing.
    if (auto* center = std::exchange(m_center, nullptr))
        center->remove(m_id);
    m_id = 0;
}

QVNotificationCenter& QVNotificationCenter::defaultCenter()
{
    // Never destroyed, so tokens held by other static objects may still remove themselves at exit.
    static auto* center = new QVNotificationCenter;
    return *center;
}

QVObserverToken QVNotificationCenter::addObserver(
    const QString& name, QVNotificationObserver observer, std::optional<QVariant> object)
{
    // Filled before locking, as no other thread can see the entry yet; only the id and the maps
    // need the mutex.
    auto entry = std::make_shared<Entry>();
    entry->object = std::move(object);
    entry->observer = std::move(observer);
    std::lock_guard lock(m_mutex);
    entry->id = m_nextId++;
    m_byName[name].push_back(entry);
    m_nameById.emplace(entry->id, name);
    return QVObserverToken(this, entry->id);
}

void QVNotificationCenter::remove(quint64 id)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_nameById.find(id);
    if (found == m_nameById.end())
        return;
    const auto list = m_byName.find(found->second);
    if (list != m_byName.end()) {
        // This drops the list's share only; a running delivery still holds its own, so the
        // observer is not destroyed during its call.
        std::erase_if(list->second, [id](const std::shared_ptr<Entry>& entry) {
            if (entry->id != id)
                return false;
            entry->removed = true; // a delivery that holds a copy of the list skips it
            return true;
        });
        if (list->second.empty())
            m_byName.erase(list);
    }
    // Erased last, because the lookup above reads the name through this iterator.
    m_nameById.erase(found);
}

bool QVNotificationCenter::isRemoved(const Entry& entry) const
{
    std::lock_guard lock(m_mutex);
    return entry.removed;
}

void QVNotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo)
{
    post(QVNotification { name, object, userInfo });
}

void QVNotificationCenter::post(const QVNotification& notification)
{
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(m_mutex);
        const auto list = m_byName.find(notification.name);
        if (list == m_byName.end())
            return;
        targets = list->second;
    }
    // Observers run without the lock, so that they may post, add and remove in turn.
    for (const auto& entry : targets) {
        // Read without the lock, since the object is not changed after registration.
        if (entry->object && *entry->object != notification.object)
            continue;
        if (isRemoved(*entry))
            continue;
        entry->observer(notification);
    }
}
