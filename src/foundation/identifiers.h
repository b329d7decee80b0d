// New record identifiers: 16 random bytes written in a sortable base-32 alphabet.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUuid>

/// A new 26-character identifier from a random version-4 UUID. Any thread.
QString qvUUID();

/// The 16 bytes of a UUID in its standard (canonical text) order.
QByteArray qvData(const QUuid& uuid);

/// Base-32 text over "0123456789abcdefghjkmnpqrtuvwxyz", most significant bits first, no padding;
/// texts of equal length sort like the bytes they encode. Any thread.
QString qvBase32Encode(QByteArrayView bytes);
