// The payment QR code of the European Payments Council (EPC069-12, "BCD", version 002, UTF-8,
// SEPA credit transfer): its text and its modules, encoded by libqrencode at error-correction
// level M. Pure functions; any thread.
#pragma once

#include "browse/payment_request.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

/// The code's text for `facts` (checked with zrPaymentRefusal first): the lines "BCD", "002",
/// "1", "SCT", the BIC (always empty), the name (SEPA characters, at most 70; "NOTPROVIDED"
/// without one), the IBAN, "EUR" and the amount, the purpose code and the reference (both empty)
/// and the reason cut to 69 characters; empty lines at the end are left out.
QString zrEpcQrPayload(const ZRPaymentFacts& facts);

/// A QR code: `width` × `width` modules, row by row, true for dark.
struct ZRQrModules {
    int width = 0;
    QList<bool> dark;
    bool isDark(int x, int y) const { return dark.at(y * width + x); }
};

/// The modules of the QR code holding `bytes` in byte mode at level M; none when they do not fit.
std::optional<ZRQrModules> zrEncodeQr(const QByteArray& bytes);
