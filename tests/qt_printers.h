// Readable GoogleTest output for the Qt values tests compare. Every test file gets these through
// the compiler's forced include (see quorvel_tests), so all of them print a value the same way.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
inline void PrintTo(const QStringList& value, std::ostream* os)
{
    *os << '[' << value.join(QStringLiteral(", ")).toStdString() << ']';
}
inline void PrintTo(const QDate& value, std::ostream* os)
{
    *os << (value.isValid() ? value.toString(Qt::ISODate).toStdString() : std::string("(no date)"));
}
inline void PrintTo(const QDateTime& value, std::ostream* os)
{
    *os << (value.isValid() ? value.toString(Qt::ISODateWithMs).toStdString() : std::string("(no date)"));
}
inline void PrintTo(const QPointF& value, std::ostream* os) { *os << '(' << value.x() << ", " << value.y() << ')'; }
inline void PrintTo(const QSizeF& value, std::ostream* os) { *os << value.width() << " x " << value.height(); }
inline void PrintTo(const QRectF& value, std::ostream* os)
{
    *os << '(' << value.x() << ", " << value.y() << ' ' << value.width() << " x " << value.height() << ')';
}
