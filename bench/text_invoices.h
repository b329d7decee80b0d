// The import benchmarks' files: one A4 page of invoice text per PDF; numbers and amounts differ,
// so no file is a duplicate of another.
#pragma once

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace {

/// Writes `count` invoices into `folder`; their paths in order.
QStringList writeTextInvoices(const QTemporaryDir& folder, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = folder.filePath(QStringLiteral("invoice-%1.pdf").arg(i, 4, 10, QLatin1Char('0')));
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
        const QStringList lines = {
            QStringLiteral("Stadtwerke Beispiel GmbH, Hauptstrasse 12, 10115 Berlin"),
            QStringLiteral("Rechnung Nr. %1").arg(10'000 + i),
            QStringLiteral("Rechnungsdatum: %1.03.2026").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
            QStringLiteral("Strom Abschlag Maerz"),
            QStringLiteral("Nettobetrag %1,00 EUR").arg(100 + i),
            QStringLiteral("MwSt 19%"),
            QStringLiteral("Gesamtbetrag %1,%2 EUR").arg(119 + i).arg(i % 100, 2, 10, QLatin1Char('0')),
            QStringLiteral("Zahlbar bis 30.04.2026"),
        };
        for (int line = 0; line < lines.size(); ++line)
            painter.drawText(QPointF(60, 80 + line * 18), lines.at(line));
        painter.end();
        paths.append(path);
    }
    return paths;
}

} // namespace
