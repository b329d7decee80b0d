/*
 * Makes record identifiers by reading the bytes of a random UUID as a bit stream, five bits to a
 * character.
 */
#include "foundation/identifiers.h"

namespace {

constexpr char kAlphabet[] = "0123456789abcdefghjkmnpqrtuvwxyz";

} // namespace

QString qvUUID() { return qvBase32Encode(qvData(QUuid::createUuid())); }

QByteArray qvData(const QUuid& uuid) { return uuid.toRfc4122(); }

QString qvBase32Encode(QByteArrayView bytes)
{
    // Rounded up, and exactly the number of characters written below, since the buffer starts
    // uninitialized: 16 bytes give (128 + 4) / 5 = 26.
    QString result((bytes.size() * 8 + 4) / 5, Qt::Uninitialized);
    QChar* out = result.data();
    quint32 accumulator = 0;
    int pending = 0;
    for (const char byte : bytes) {
        // Only the pending bits (fewer than 5) matter; the mask keeps the accumulator small.
        accumulator = ((accumulator << 8) | quint8(byte)) & 0x1fff;
        pending += 8;
        while (pending >= 5) {
            pending -= 5;
            *out++ = QLatin1Char(kAlphabet[(accumulator >> pending) & 31]);
        }
    }
    // Left-over bits are filled with zeros on the right: the byte 0xff gives "z", then 111 becomes
    // 11100 (28), "w".
    if (pending > 0)
        *out++ = QLatin1Char(kAlphabet[(accumulator << (5 - pending)) & 31]);
    return result;
}
