// Binary property lists ("bplist00") over libplist trees, written in the object order and with the
// integer widths of the stored templates' archives, so archives made here are byte-identical to those.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

#include <plist/plist.h>

/// Owns one libplist tree (the root node) and frees it.
struct ZRPlistDeleter {
    void operator()(void* node) const
    {
        if (node)
            plist_free(static_cast<plist_t>(node));
    }
};
using ZRPlistPtr = std::unique_ptr<void, ZRPlistDeleter>;

/// Writes the tree as a binary property list: objects in depth-first order (a dictionary's keys, then
/// its values), equal texts, numbers, dates and data written once, every other node on its own.
/// Never fails for a tree made of libplist's node types.
QByteArray zrBinaryPlistData(plist_t root);

/// Reads a binary property list into a tree; null when the bytes are not one.
ZRPlistPtr zrBinaryPlistFromData(const QByteArray& data);

/// The text of a string or key node (UTF-8 in libplist).
QString zrPlistText(plist_t node);

/// The tree as Qt values: dictionaries as QVariantMap, arrays as QVariantList, integers as qlonglong
/// (negative ones kept in two's complement), dates in UTC, data as QByteArray. None for a tree
/// deeper than `maximumDepth` or holding a node of another kind (a UID or null), so a hostile file
/// can neither exhaust the stack nor pass as a partial value.
std::optional<QVariant> zrPlistToVariant(plist_t node, int maximumDepth = 64);
