/*
 * Slides a window as long as the search text over the page's words and records the first and last
 * index of each window that fits.
 */
#include "pdfview/pdf_search_matches.h"

#include <QStringList>

QList<std::pair<int, int>> pdfSearchMatches(const std::vector<SmartFoundItem>& words, const QString& search)
{
    const QStringList tokens = search.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<std::pair<int, int>> matches;
    if (tokens.isEmpty())
        return matches;
    const int n = int(tokens.size());
    const auto text = [&](int i) { return words.at(size_t(i)).text.value_or(QString()); };
    // With fewer words than tokens the loop does not run. Windows may overlap, and each hit is
    // reported.
    for (int i = 0; i + n <= int(words.size()); ++i) {
        bool match = true;
        for (int k = 0; k < n && match; ++k) {
            const QString word = text(i + k);
            const QString& token = tokens.at(k);
            // Searching "ice total" finds the words "Invoice" and "Total:" as one match, since
            // only the outer ends of the run may be partial.
            if (n == 1)
                match = word.contains(token, Qt::CaseInsensitive);
            else if (k == 0)
                match = word.endsWith(token, Qt::CaseInsensitive);
            else if (k == n - 1)
                match = word.startsWith(token, Qt::CaseInsensitive);
            else
                match = word.compare(token, Qt::CaseInsensitive) == 0;
        }
        if (match)
            matches.append({ i, i + n - 1 });
    }
    return matches;
}
