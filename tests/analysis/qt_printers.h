// Readable gtest output for the Qt values the analysis tests compare.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <ostream>

// gtest finds these overloads by argument-dependent lookup, so they share the global namespace
// with the Qt types. The quotes make empty text and stray blanks visible.
inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
inline void PrintTo(const QStringList& value, std::ostream* os)
{
    *os << '[' << value.join(QStringLiteral(", ")).toStdString() << ']';
}
// An invalid date converts to empty text, so it gets words of its own.
inline void PrintTo(const QDate& value, std::ostream* os)
{
    *os << (value.isValid() ? value.toString(Qt::ISODate).toStdString() : std::string("(no date)"));
}
inline void PrintTo(const QDateTime& value, std::ostream* os)
{
    *os << (value.isValid() ? value.toString(Qt::ISODateWithMs).toStdString() : std::string("(no date)"));
}
