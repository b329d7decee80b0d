/*
 * Checks the base-32 text form of bytes and the identifiers built on it. Fixed examples pin the
 * alphabet and the bit order, and random input covers length, shape and sorting.
 */
#include <gtest/gtest.h>

#include "foundation/identifiers.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

struct EncodeCase {
    QByteArray bytes;
    const char* text;
};

} // namespace

TEST(Identifiers, Base32WorkedExamples)
{
    // Bits are taken five at a time from the top, and the last group is filled with zeros on the
    // right. 01 splits into 00000 and 001 plus 00, which are 0 and 4, hence "04"; ff gives 31 and
    // 28, hence "zw".
    const EncodeCase cases[] = {
        { QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"), "000g40r40m30e209185gr38e1w" },
        { QByteArray(16, char(0xff)), "zzzzzzzzzzzzzzzzzzzzzzzzzw" },
        { QByteArray(16, char(0)), "00000000000000000000000000" }, { QByteArray("abc"), "c5h66" },
        { QByteArray::fromHex("01"), "04" }, { QByteArray(), "" }, { QByteArray::fromHex("ff"), "zw" },
        { QByteArray::fromHex("0000000001"), "00000001" }, // 40 bits: no fill character
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvBase32Encode(c.bytes), QString::fromLatin1(c.text)) << c.bytes.toHex().constData();
}

TEST(Identifiers, LengthIsCeilingOfEightFifths)
{
    // Adding 4 before the integer division rounds up: 1 byte gives 12 / 5 = 2, and 5 bytes give 44
    // / 5 = 8.
    for (int n = 0; n <= 40; ++n)
        EXPECT_EQ(qvBase32Encode(QByteArray(n, char(0x5a))).size(), (8 * n + 4) / 5) << n;
}

TEST(Identifiers, UuidBytesInCanonicalOrder)
{
    const QUuid uuid(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}"));
    EXPECT_EQ(qvData(uuid), QByteArray::fromHex("00112233445566778899aabbccddeeff"));
    EXPECT_EQ(qvBase32Encode(qvData(uuid)).size(), 26);
}

TEST(Identifiers, NewIdentifiersHaveTheShapeAndDiffer)
{
    const QString allowed = QStringLiteral("0123456789abcdefghjkmnpqrtuvwxyz");
    // 25 characters hold 125 of the 128 bits, so the last one carries 3 bits and two zeros. Its
    // value is a multiple of 4, which leaves these eight characters.
    const QString lastAllowed = QStringLiteral("048cgmrw");
    QStringList seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = qvUUID();
        ASSERT_EQ(id.size(), 26) << qPrintable(id);
        for (const QChar c : id)
            EXPECT_TRUE(allowed.contains(c)) << qPrintable(id);
        EXPECT_TRUE(lastAllowed.contains(id.back())) << qPrintable(id);
        seen << id;
    }
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), 200);
}

TEST(Identifiers, TextOrderIsByteOrder)
{
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < 500; ++i) {
        QByteArray a(16, Qt::Uninitialized), b(16, Qt::Uninitialized);
        random->fillRange(reinterpret_cast<quint32*>(a.data()), 4);
        random->fillRange(reinterpret_cast<quint32*>(b.data()), 4);
        // Random pairs nearly always differ in the first bytes, so every fifth pair is made to
        // differ in the lowest bit alone, which tests the partly filled last character.
        if (i % 5 == 0)
            b = a.left(15) + char(quint8(a.at(15)) ^ 1); // differ only in the bits that share the last group
        // Only the sign of either comparison is meaningful, so both are reduced to -1, 0 or 1
        // before they are compared.
        const int bytes = std::clamp(std::memcmp(a.constData(), b.constData(), 16), -1, 1);
        const int texts = std::clamp(qvBase32Encode(a).compare(qvBase32Encode(b)), -1, 1);
        EXPECT_EQ(bytes, texts) << a.toHex().constData() << " " << b.toHex().constData();
    }
}
