/*
 * Reads the body of an answer into a table of rates and works out the rate of a currency pair from
 * such a table. Parsing goes line by line and gives up at the first bad one, so a table that comes
 * back has at least one entry and holds positive rates only. That is what lets the second function
 * divide by a rate it finds there.
 */
#include "import/exchange_rate_answer.h"

#include "zimkit/decimal.h"

#include <QStringDecoder>

namespace {

bool isCurrencyCode(QStringView code)
{
    return code.size() == 3 && std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
}

} // namespace

std::optional<QHash<QString, Decimal>> parseExchangeRateAnswer(const QByteArray& body)
{
    // Stateless makes a character cut off at the end of the body an error instead of a remainder
    // kept for a next call. The decoding runs when its result becomes a QString, so hasError() has
    // to be asked after that.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    QHash<QString, Decimal> rates;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        if (tab < 0)
            return std::nullopt;
        const QStringView code = line.left(tab);
        const std::optional<Decimal> rate = qvDecimalNumberWithString(line.mid(tab + 1));
        if (!isCurrencyCode(code) || !rate || *rate <= Decimal())
            return std::nullopt;
        rates.insert(code.toString(), *rate); // a later line overrides an earlier one
    }
    if (rates.isEmpty())
        return std::nullopt;
    return rates;
}

std::optional<Decimal> exchangeRateFromAnswer(
    const QHash<QString, Decimal>& rates, const QString& fromCode, const QString& toCode)
{
    const auto from = rates.constFind(fromCode);
    const auto to = rates.constFind(toCode);
    // This comes before the check for missing codes, so a pair of equal codes gives 1 even when
    // the answer lists neither.
    if (fromCode == toCode)
        return Decimal::fromInt(1);
    if (from == rates.cend() && to == rates.cend())
        return std::nullopt;
    const Decimal fromRate = from == rates.cend() ? Decimal::fromInt(1) : *from;
    const Decimal toRate = to == rates.cend() ? Decimal::fromInt(1) : *to;
    const std::optional<Decimal> inverse = qvDecimalNumberByDividingBy(Decimal::fromInt(1), fromRate);
    if (!inverse)
        return std::nullopt;
    // With 1.25 for the first code and 0.95 for the second: 1 ÷ 1.25 = 0.8, times 0.95 = 0.76.
    return *inverse * toRate;
}
