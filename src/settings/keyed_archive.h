// The keyed-archive format of stored templates: a binary property list with "$archiver", "$version", "$top"
// and "$objects", where objects refer to each other by UID (an index into "$objects"), index 0 is
// "$null", and every archived class instance is a dictionary whose "$class" names a class record
// ("$classname", "$classes"). Only the mechanics live here; which classes may appear is the
// caller's business.
#pragma once

#include "settings/binary_plist.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

/// Writes one keyed archive. Objects are numbered in the order they are reserved, as in stored
/// archives, where an object is numbered before the object's members are encoded. Not thread-safe; one per archive.
class ZRKeyedArchiver {
public:
    ZRKeyedArchiver();

    /// Takes the next object slot; fill it with setObject() or encodeText().
    quint64 reserveObject();
    /// The UID of the text, added on first use (equal texts share one object).
    quint64 encodeText(const QString& text);
    /// Stores a class instance at `uid`: the members in the given order, then "$class" for the class
    /// record of `classChain` (most derived class first, ending with the root class). Takes ownership
    /// of the member nodes.
    void setObject(quint64 uid, std::vector<std::pair<QString, plist_t>> members, const QStringList& classChain);
    /// A UID node for a member value.
    static plist_t uidNode(quint64 uid);
    /// An array node of UID nodes (the form of "NS.objects").
    static plist_t uidArrayNode(const std::vector<quint64>& uids);

    /// The archive bytes with `rootUid` as "$top"'s "root". Call once.
    QByteArray finish(quint64 rootUid);

private:
    quint64 classUid(const QStringList& classChain);

    std::vector<ZRPlistPtr> m_objects;
    QHash<QString, quint64> m_texts;
    QHash<QString, quint64> m_classes;
};

/// Reads the outer structure of a keyed archive and answers its objects. Refuses archives larger
/// than maxArchiveBytes or with more than maxObjects objects; callers bound their own nesting depth.
class ZRKeyedUnarchiver {
public:
    static constexpr qsizetype maxArchiveBytes = 1 << 20;
    static constexpr quint64 maxObjects = 10000;

    /// Parses the archive; false, with a description in `error`, when it is not a keyed archive.
    bool open(const QByteArray& data, QString* error);

    quint64 rootUid() const { return m_root; }
    quint64 objectCount() const { return m_count; }
    /// The object at `uid`, or null when the UID is out of range.
    plist_t object(quint64 uid) const;
    /// Whether the object at `uid` is the "$null" marker (an absent value).
    bool isNull(quint64 uid) const;
    /// The class name of a class instance (a dictionary with "$class"), or none with `error` set.
    std::optional<QString> className(plist_t object, QString* error) const;

    /// The UID held by a member of a class instance: none when the member is absent, with `error` set
    /// when it is present but not a UID.
    static std::optional<quint64> memberUid(plist_t object, const char* key, QString* error);
    /// The UID value of a node, or none when it is not a UID node.
    static std::optional<quint64> uidValue(plist_t node);

private:
    ZRPlistPtr m_plist;
    plist_t m_objects = nullptr;
    quint64 m_count = 0;
    quint64 m_root = 0;
};
