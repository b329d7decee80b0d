// An invoice record as the demo script hands it over for a demo document's PDF: one line of a 5.00 net
// amount at one tax rate.
#pragma once

#include <QString>
#include <QVariantMap>

// The tax amount is not worked out from the rate, and nothing checks that the two agree, so the
// caller must pass a matching pair. Only the gross is computed: a tax of 0.4 gives 5.0 + 0.4 =
// 5.4.
inline QVariantMap demoInvoice(const char* id, double taxRate, double tax)
{
    // This one value fills the unit price, the line, the tax entry and the totals, which keeps
    // them consistent. It can serve as the unit price only because the quantity is 1.
    const double net = 5.0;
    return { { QStringLiteral("id"), QString::fromLatin1(id) }, { QStringLiteral("number"), QStringLiteral("D-1") },
        { QStringLiteral("issueDate"), QStringLiteral("2024-02-29") },
        { QStringLiteral("currency"), QStringLiteral("CHF") },
        { QStringLiteral("seller"), QVariantMap { { QStringLiteral("name"), QStringLiteral("Demo Bakery") } } },
        { QStringLiteral("buyer"), QVariantMap { { QStringLiteral("name"), QStringLiteral("You") } } },
        { QStringLiteral("lines"),
            QVariantList { QVariantMap { { QStringLiteral("description"), QStringLiteral("Loaf") },
                { QStringLiteral("quantity"), 1.0 }, { QStringLiteral("unitPrice"), net },
                { QStringLiteral("taxRate"), taxRate }, { QStringLiteral("net"), net } } } },
        { QStringLiteral("taxes"),
            QVariantList { QVariantMap { { QStringLiteral("rate"), taxRate }, { QStringLiteral("net"), net },
                { QStringLiteral("tax"), tax } } } },
        { QStringLiteral("totals"),
            QVariantMap { { QStringLiteral("net"), net }, { QStringLiteral("tax"), tax },
                { QStringLiteral("gross"), net + tax } } } };
}
