// Calendar dates written in free text (German, English, French, Spanish and Italian forms).
#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

/// Finds dates in text. The month-name table and both expressions are built once per process and
/// never change, so instances may be used from any thread.
class ZRReceiptParserDate {
public:
    /// Called per date with the searched text, the match's location and length in the lower-cased
    /// text, and the date.
    using Block = std::function<void(const QString& text, qsizetype location, qsizetype length, const QDateTime& date)>;

    /// `referenceYear` completes two-digit years; 0 takes the year when the process first used the class.
    explicit ZRReceiptParserDate(int referenceYear = 0);

    /// The dates of the text in text order, each at the start of its local day. `modeUSA` reads the
    /// ambiguous slash form month first. A date that does not exist in the calendar is skipped.
    QList<QDateTime> findDatesInText(const QString& text, bool modeUSA, const Block& block = {}) const;

    /// A year of 99 or less completed with the century of `referenceYear`: up to the reference's last
    /// two digits plus one it falls in that century, above it in the century before.
    static int completedYear(int year, int referenceYear);

    /// Lower-case month name → month number (1 to 12).
    static const QHash<QString, int>& monthNames();
    /// The year when the process first used the class.
    static int processYear();

    int referenceYear() const { return m_referenceYear; }

private:
    int m_referenceYear;
};
