/*
 * Turns payment facts into the text of a payment QR code, and bytes into a square of dark and
 * light modules. The two steps are separate: zrEpcQrPayload returns text and zrEncodeQr takes
 * bytes, so the caller converts between them.
 */
#include "browse/payment_qr.h"

#include "browse/payment_reason.h"
#include "zimkit/string.h"

#include <qrencode.h>

#include <memory>

namespace {

constexpr qsizetype kNameLength = 70;
constexpr qsizetype kQrReasonLength = 69;

} // namespace

QString zrEpcQrPayload(const ZRPaymentFacts& facts)
{
    const std::optional<Decimal> amount = zrPayableAmount(facts.gross);
    const QString reason = facts.reason ? facts.reason->left(kQrReasonLength) : QString();
    // A reader knows each field by its line number, so empty fields in the middle must stay.
    // Without a reason the last three lines go and the text ends with, say, "EUR119.00".
    QStringList lines {
        QStringLiteral("BCD"),
        QStringLiteral("002"),
        QStringLiteral("1"),
        QStringLiteral("SCT"),
        QString(),
        sepaText(facts.creditorName, kNameLength).value_or(QStringLiteral("NOTPROVIDED")),
        facts.creditorIban.isEmpty() ? QStringLiteral("NOTPROVIDED") : zrElectronicIban(facts.creditorIban),
        QStringLiteral("EUR") + zrAmountText(amount.value_or(Decimal())),
        QString(),
        QString(),
        reason,
    };
    // The text ends with its last filled line.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

std::optional<ZRQrModules> zrEncodeQr(const QByteArray& bytes)
{
    // Version 0 lets the library pick the smallest size that fits; the deleter frees the code on
    // both return paths.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(
            int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    ZRQrModules modules;
    modules.width = code->width;
    modules.dark.reserve(qsizetype(code->width) * code->width);
    // Only the lowest bit of a module's byte is its colour; the other bits describe its role.
    for (int i = 0; i < code->width * code->width; ++i)
        modules.dark.append((code->data[i] & 1) != 0);
    return modules;
}
