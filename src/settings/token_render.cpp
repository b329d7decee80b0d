// Rendering of tokens and templates, option records, previews.
#include "settings/token.h"

#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "settings/template_storage.h"
#include "zimkit/date.h"
#include "zimkit/icu.h"
#include "zimkit/string.h"

#include <QCollator>
#include <QLocale>

#include <stdexcept>

namespace {

// The option identifiers of the currency kind are the locale-key strings stored templates hold, so
// those templates keep their meaning.
const QString kCurrencyNameOption = QStringLiteral("currency");
// Both option ids are compared with the token's option in stringForValue and offered as record ids
// in options(), so the two methods agree on one spelling.
const QString kCurrencySymbolOption = QStringLiteral("currencySymbol");
// A fixed sample keeps the titles of the UID options the same from call to call; sample() makes a
// new UID each time instead.
const QString kSampleUid = QStringLiteral("08105834d80b4c6c9cf5027b6cd4027e");

// For these three kinds the option decides which record key is read, so transformedObject goes
// through amountKey and not through the token's own key.
bool isAmountKind(ZRTokenKind kind)
{
    return kind == ZRTokenKind::Amount || kind == ZRTokenKind::Net || kind == ZRTokenKind::Tax;
}

// The record key an amount kind reads for an option: "original" the document's own currency, anything
// else the library's.
ZRRecordKey amountKey(ZRTokenKind kind, const std::optional<QString>& option)
{
    // An unset optional never equals a string, so a token without an option reads the normalized
    // keys.
    const bool original = option == QStringLiteral("original");
    switch (kind) {
    case ZRTokenKind::Net:
        return original ? ZRRecordKey::Net : ZRRecordKey::NetNormalized;
    case ZRTokenKind::Tax:
        return original ? ZRRecordKey::Tax : ZRRecordKey::TaxNormalized;
    // Callers come here after isAmountKind, so the default branch stands for Amount. A new amount
    // kind needs its own case, or it would read the gross values.
    default:
        return original ? ZRRecordKey::Gross : ZRRecordKey::AmountNormalized;
    }
}

// "#,##0.00" in the current locale: grouping by three, two fraction digits rounded half to even.
QString formatAmount(const Decimal& amount)
{
    // A default-constructed QLocale is the application's default locale, which supplies the
    // separators and the minus sign below.
    const QLocale locale;
    // The sign is taken off first so that the grouping loop counts digits alone. Half-even
    // rounding is symmetric around zero, so rounding the absolute value gives the same digits:
    // 2.345 and -2.345 both become "2.34".
    const QString fixed = amount.abs().toFixedString(2, Decimal::RoundHalfEven);
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? fixed : fixed.left(point);
    const QString fraction = point < 0 ? QStringLiteral("00") : fixed.mid(point + 1);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A separator goes in where the digits still to come are a multiple of three. "1234567"
        // gets one at i = 1 (six left) and at i = 4 (three left), giving 1,234,567 in an English
        // locale. The test i > 0 keeps "123" from starting with a separator.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += locale.groupSeparator();
        grouped += whole.at(i);
    }
    // The sign is decided after rounding: -0.004 becomes "0.00" and is shown without a minus,
    // while -0.006 becomes "0.01" and keeps it.
    const bool negative = amount.isNegative() && fixed != QLatin1String("0.00");
    return (negative ? locale.negativeSign() : QString()) + grouped + locale.decimalPoint() + fraction;
}

// Gives the unformatted text of whichever type the value holds. Besides plain tokens, currency and
// counter tokens fall back to it when the value is not of the type they format.
std::optional<QString> plainText(const ZRRecordValue& value)
{
    if (const QString* text = std::get_if<QString>(&value))
        return *text;
    if (const qint64* number = std::get_if<qint64>(&value))
        return QString::number(*number);
    if (const Decimal* decimal = std::get_if<Decimal>(&value))
        return decimal->toString();
    if (const QDateTime* date = std::get_if<QDateTime>(&value))
        return descriptionDate(*date);
    // The titles keep their stored order and are joined with a comma here; formatTags sorts them
    // and joins with a space.
    if (const ZRTagTitles* tags = std::get_if<ZRTagTitles>(&value))
        return tags->titles.join(QStringLiteral(", "));
    // A value holding none of these types has no text. That is not a failure: render adds nothing
    // for the token and goes on.
    return std::nullopt;
}

std::optional<QString> formatDateValue(const ZRRecordValue& value, const std::optional<QString>& option)
{
    const QDateTime* date = std::get_if<QDateTime>(&value);
    // A missing option becomes the empty string, matches none of the tests and ends at the default
    // pattern, as do "iso" and unknown ids.
    const QString opt = option.value_or(QString());
    if (opt == QLatin1String("short")) // the short-date transformer gives the empty text for no date
        return date && date->isValid() ? formatDateWithStyle(*date, 1) : QString();
    // Apart from "short", a missing or invalid date gives no text rather than an empty one. The
    // check must stay ahead of the code below, which dereferences the pointer.
    if (!date || !date->isValid())
        return std::nullopt;
    // This id is not among those options() lists, so a token that holds it is displayed with its
    // bare title. When ICU gives no result the text is empty.
    if (opt == QLatin1String("relative"))
        return zrIcuFormatRelativeDate(*date, QLocale()).value_or(QString());
    // The full date is the default, and each option below swaps in a shorter pattern. In an
    // English locale 5 March 2024 gives "2024-03-05" by default, "03" for month, "05" for day,
    // "Tuesday" for weekday and "01" for quarter.
    QString pattern = QStringLiteral("yyyy-MM-dd");
    if (opt == QLatin1String("year"))
        pattern = QStringLiteral("yyyy");
    else if (opt == QLatin1String("month"))
        pattern = QStringLiteral("MM");
    else if (opt == QLatin1String("day"))
        pattern = QStringLiteral("dd");
    else if (opt == QLatin1String("week"))
        pattern = QStringLiteral("ww");
    else if (opt == QLatin1String("weekday"))
        pattern = QStringLiteral("EEEE");
    else if (opt == QLatin1String("quarter"))
        pattern = QStringLiteral("qq");
    // Shown in the user's time zone whatever zone the record's date carries.
    return zrIcuFormatDate(date->toLocalTime(), pattern, QLocale());
}

// Pads a counter with zeros to the width given by the option. A value that is not an integer is
// shown as plain text, whatever the option.
std::optional<QString> formatCounter(const ZRRecordValue& value, const std::optional<QString>& option)
{
    const qint64* number = std::get_if<qint64>(&value);
    if (!number)
        return plainText(value);
    bool ok = false;
    // The option is the width written as a decimal number. A missing or non-numeric option leaves
    // ok false, and a width outside 2 to 10 is ignored; both give the unpadded number.
    const int digits = option.value_or(QString()).toInt(&ok);
    if (!ok || digits < 2 || digits > 10)
        return QString::number(*number);
    // The negation is done on the unsigned value because the smallest qint64 has no positive
    // counterpart in its own type and negating it there would overflow.
    const QString magnitude = QString::number(*number < 0 ? -(quint64(*number)) : quint64(*number));
    // The sign stands outside the padded width: -7 with three digits becomes "-007". A number
    // longer than the width is not cut, so 12345 with three digits stays "12345".
    return (*number < 0 ? QStringLiteral("-") : QString()) + magnitude.rightJustified(digits, QLatin1Char('0'));
}

// A value that is not a tag list gives an empty text, not a missing one.
QString formatTags(const ZRRecordValue& value)
{
    const ZRTagTitles* tags = std::get_if<ZRTagTitles>(&value);
    if (!tags)
        return QString();
    // Sorting works on a copy, so the record keeps its own order.
    QStringList titles = tags->titles;
    QCollator collator { QLocale() };
    // Case is ignored in the comparison: "b", "A", "c" come out as "A b c". Titles that compare
    // equal may end up in either order, since std::sort is not stable.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(
        titles.begin(), titles.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return titles.join(QLatin1Char(' '));
}

// Puts the sample in place of each "%@" of a localized format: "Default: %@" with "EUR" becomes
// "Default: EUR". The format is copied first because replace changes the string it is called on.
QString titled(const QString& format, const QString& sample)
{
    return QString(format).replace(QStringLiteral("%@"), sample);
}

// Renders the pieces, collapsing and trimming; `piece` sanitises a token's text in path mode.
std::optional<QString> render(const ZRTemplateRecord& record, const ZRTemplate& elements, bool pathMode)
{
    QString joined;
    for (const ZRTemplateElement& element : elements) {
        if (const QString* literal = std::get_if<QString>(&element)) {
            joined += *literal;
            continue;
        }
        const ZRTokenPtr& token = std::get<ZRTokenPtr>(element);
        // A null token adds nothing, and the pieces around it are still rendered.
        if (!token)
            continue;
        // transformedObject returns no text both for an empty value and for a key the record
        // cannot answer, and only the second fills this string. That case is logged and voids the
        // whole result, even if other pieces already gave text.
        QString failure;
        const std::optional<QString> text = token->transformedObject(record, &failure);
        if (!failure.isEmpty()) {
            ZimLog::sharedObject().logFatal(
                std::runtime_error(failure.toStdString()), __FILE__, __func__, __LINE__, std::nullopt);
            return std::nullopt;
        }
        // In path mode only the token's text is sanitised as a file name. Literals are joined as
        // they are, so a "/" in the template still separates folders.
        if (text)
            joined += pathMode ? stringBySanitizingFileNameWithReplacement(*text, QStringLiteral("-")) : *text;
    }
    // Collapsing runs on the joined text rather than on each piece, because a token without text
    // brings the literals on both sides together.
    QString result = collapse(joined);
    if (pathMode) {
        // Literals come from stored or pasted data too: every component must stay one safe name.
        QStringList safe;
        // Empty components are dropped when the path is put together again, so "/a//b/" becomes
        // "a/b". A leading slash disappears the same way, which makes the result a relative path.
        for (QString component : result.split(QLatin1Char('/'))) {
            component.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
            qsizetype dots = 0;
            while (dots < component.size() && component.at(dots) == QLatin1Char('.'))
                ++dots;
            component = strip(component.mid(dots));
            if (!component.isEmpty())
                safe.append(component);
        }
        result = safe.join(QLatin1Char('/'));
    }
    // Callers get no value instead of an empty string, for instance when a template consists of
    // tokens that all lack text.
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

} // namespace

// Picks the record key, reads its value and hands it to stringForValue with the token's option.
// The optional around the value tells apart a key that could not be answered (unset, reported
// through failure) and a known key with nothing in it (set, but without content).
std::optional<QString> ZRToken::transformedObject(const ZRTemplateRecord& record, QString* failure) const
{
    std::optional<ZRRecordKey> key;
    if (isAmountKind(kind()))
        key = amountKey(kind(), m_option);
    else
        key = zrRecordKeyForTokenKey(m_key);
    std::optional<ZRRecordValue> value;
    // A record may declare that it answers unknown keys with no value; the token then renders an
    // empty value. With other records the value stays unset, and the branch below reports it. A
    // known key the record does not hold is reported as well.
    if (key)
        value = record.valueForKey(*key);
    else if (record.answersUnknownKeysWithNoValue())
        value = ZRRecordValue();
    if (!value) {
        // The caller may pass a null pointer when it does not need the reason, as sampleString
        // does. The message quotes at most 80 characters of the key.
        if (failure)
            *failure = QStringLiteral("The record has no value for the key \"%1\".").arg(m_key.left(80));
        return std::nullopt;
    }
    return stringForValue(*value, m_option);
}

// Formats a value by the token's kind. The option is a parameter and not read from the token, so
// options() can try out each choice on a sample. Values of an unexpected type are tolerated, with
// a fallback that depends on the kind.
std::optional<QString> ZRToken::stringForValue(const ZRRecordValue& value, const std::optional<QString>& option) const
{
    switch (kind()) {
    case ZRTokenKind::Plain:
        return plainText(value);
    case ZRTokenKind::Date:
        return formatDateValue(value, option);
    case ZRTokenKind::Currency: {
        const QString* code = std::get_if<QString>(&value);
        if (!code)
            return plainText(value);
        if (option == kCurrencyNameOption)
            return zrIcuCurrencyName(*code, QLocale());
        if (option == kCurrencySymbolOption)
            return zrIcuCurrencySymbol(*code, QLocale());
        // "default", an unknown option and no option all show the code as stored.
        return *code;
    }
    case ZRTokenKind::Amount:
    case ZRTokenKind::Net:
    case ZRTokenKind::Tax: {
        // The option plays no part here: for amounts it was used up in choosing the key, and both
        // currencies share one number format.
        const Decimal* amount = std::get_if<Decimal>(&value);
        return amount ? formatAmount(*amount) : QString();
    }
    case ZRTokenKind::UID: {
        const std::optional<QString> uid = plainText(value);
        if (uid && option == QStringLiteral("short"))
            return sliceFrom(*uid, -6, 0);
        return uid;
    }
    case ZRTokenKind::Counter:
        return formatCounter(value, option);
    case ZRTokenKind::Tags:
        return formatTags(value);
    }
    // The switch has no default label, so compilers can warn when a new kind lacks a case; this
    // return covers a kind that matches none.
    return std::nullopt;
}

// Offers the choices for this token's kind, each titled with the sample as that choice would show
// it. No list means the kind has no choices. The order matters: displayString treats the first
// record as the default and leaves it out of the title.
std::optional<QList<ZRTokenOption>> ZRToken::options(const ZRTemplateLibraryInfo& library) const
{
    // One sample serves all the titles, so the date options describe the same moment.
    const ZRRecordValue sampled = sampleValue(library);
    QList<ZRTokenOption> records;
    // Each title format is looked up where it is named, so the string table's test finds it.
    const auto add = [&](const QString& id, const QString& format) {
        records.append({ id, titled(format, stringForValue(sampled, id).value_or(QString())) });
    };
    switch (kind()) {
    case ZRTokenKind::Plain:
    case ZRTokenKind::Tags:
        return std::nullopt;
    case ZRTokenKind::Date:
        add(QStringLiteral("iso"), lc(QStringLiteral("ISO: %@")));
        add(QStringLiteral("short"), lc(QStringLiteral("Localized: %@")));
        add(QStringLiteral("year"), lc(QStringLiteral("Year: %@")));
        add(QStringLiteral("month"), lc(QStringLiteral("Month: %@")));
        add(QStringLiteral("day"), lc(QStringLiteral("Day: %@")));
        add(QStringLiteral("week"), lc(QStringLiteral("Week: %@")));
        add(QStringLiteral("weekday"), lc(QStringLiteral("Weekday: %@")));
        add(QStringLiteral("quarter"), lc(QStringLiteral("Quarter: %@")));
        break;
    case ZRTokenKind::Currency:
        // stringForValue has no case for "default", so this title shows the bare code: "EUR" in
        // place of the placeholder.
        add(QStringLiteral("default"), lc(QStringLiteral("Default: %@")));
        add(kCurrencyNameOption, lc(QStringLiteral("Name: %@")));
        add(kCurrencySymbolOption, lc(QStringLiteral("Symbol: %@")));
        break;
    case ZRTokenKind::Amount:
    case ZRTokenKind::Net:
    case ZRTokenKind::Tax: {
        // Amounts are told apart by currency and not by a formatted sample, which would look the
        // same for both; the first title is the library's currency.
        records.append({ QStringLiteral("normalized"), library.currency });
        records.append({ QStringLiteral("original"), QStringLiteral("Original") });
        break;
    }
    case ZRTokenKind::UID:
        // "long" is likewise unknown to stringForValue, which then returns the whole UID.
        add(QStringLiteral("long"), lc(QStringLiteral("Long: %@")));
        add(QStringLiteral("short"), lc(QStringLiteral("Short: %@")));
        break;
    case ZRTokenKind::Counter:
        // Width 1 lies below the padding range and shows the plain number. With a reference
        // counter of 7 the titles run "7", "07", "007" and on to ten digits.
        for (int digits = 1; digits <= 10; ++digits)
            records.append({ QString::number(digits),
                titled(lc(QStringLiteral("%@")), *stringForValue(sampled, QString::number(digits))) });
        break;
    }
    return records;
}

// Gives the value used for option titles. Kinds with a format of their own have fixed or current
// samples; plain tokens look theirs up in sample().
ZRRecordValue ZRToken::sampleValue(const ZRTemplateLibraryInfo& library) const
{
    switch (kind()) {
    case ZRTokenKind::Date:
        return QDateTime::currentDateTime();
    case ZRTokenKind::Currency:
        return QStringLiteral("EUR");
    case ZRTokenKind::UID:
        return kSampleUid;
    case ZRTokenKind::Counter:
        return library.referenceCounter;
    case ZRTokenKind::Amount:
        // Dereferencing is fine because the literal is a valid decimal. The three amounts fit
        // together: 100.00 net plus 19.00 tax make 119.00.
        return *Decimal::fromString(u"119.00");
    case ZRTokenKind::Net:
        return *Decimal::fromString(u"100.00");
    case ZRTokenKind::Tax:
        return *Decimal::fromString(u"19.00");
    case ZRTokenKind::Tags:
        return ZRTagTitles { { QStringLiteral("tag1"), QStringLiteral("tag2"), QStringLiteral("tag3") } };
    case ZRTokenKind::Plain:
        break;
    }
    // A token without a key has nothing to look up, so its title serves as the sample.
    if (m_key.isEmpty())
        return m_title;
    // The sample's entry at the key as written, without the key map.
    const std::optional<ZRRecordKey> key = zrRecordKeyForName(m_key);
    return key ? sample(library).valueForKey(*key).value_or(ZRRecordValue()) : ZRRecordValue();
}

// Renders the token against the sample record. If that gives no text, because of an unknown key or
// an empty value, the token's description stands in, so a preview still shows something for it.
QString ZRToken::sampleString(const ZRTemplateLibraryInfo& library) const
{
    return transformedObject(sample(library)).value_or(description());
}

QString ZRToken::displayString(const ZRTemplateLibraryInfo& library) const
{
    const std::optional<QList<ZRTokenOption>> records = options(library);
    if (!records || records->isEmpty())
        return m_title;
    for (qsizetype i = 0; i < records->size(); ++i) {
        // The first option adds nothing to the title; others are put in brackets, so in March a
        // date token titled "Date" with option "month" reads "Date (Month: 03)" in English. An
        // unset or unknown option matches no record and gives the bare title. Passing both texts
        // to one arg call keeps a "%1" inside the title from being replaced.
        if (records->at(i).id == m_option)
            return i == 0 ? m_title : QStringLiteral("%1 (%2)").arg(m_title, records->at(i).title);
    }
    return m_title;
}

// Builds the record behind previews. Its normalized amounts equal the original ones, so switching
// that option does not change the previewed number.
ZRTemplateDictionary ZRToken::sample(const ZRTemplateLibraryInfo& library)
{
    // The clock is read once so that the three dates are identical.
    const QDateTime now = QDateTime::currentDateTime();
    ZRTemplateDictionary values;
    values.insert(ZRRecordKey::Date, now);
    values.insert(ZRRecordKey::Today, now);
    values.insert(ZRRecordKey::PaymentDate, now);
    values.insert(ZRRecordKey::Gross, *Decimal::fromString(u"119.00"));
    values.insert(ZRRecordKey::AmountNormalized, *Decimal::fromString(u"119.00"));
    values.insert(ZRRecordKey::Net, *Decimal::fromString(u"100.00"));
    values.insert(ZRRecordKey::NetNormalized, *Decimal::fromString(u"100.00"));
    values.insert(ZRRecordKey::Tax, *Decimal::fromString(u"19.00"));
    values.insert(ZRRecordKey::TaxNormalized, *Decimal::fromString(u"19.00"));
    values.insert(ZRRecordKey::Uid, qvUUID());
    values.insert(ZRRecordKey::CurrencyCode, QStringLiteral("EUR"));
    values.insert(
        ZRRecordKey::Tags, ZRTagTitles { { QStringLiteral("tag1"), QStringLiteral("tag2"), QStringLiteral("tag3") } });
    values.insert(ZRRecordKey::Counter, library.referenceCounter);
    values.insert(ZRRecordKey::Title, lc(QStringLiteral("Title")));
    values.insert(ZRRecordKey::Name, QStringLiteral("123"));
    values.insert(ZRRecordKey::Notes, lc(QStringLiteral("Notes")));
    values.insert(ZRRecordKey::CategoryTitle, lc(QStringLiteral("Category")));
    values.insert(ZRRecordKey::ContactTitle, lc(QStringLiteral("Contact")));
    return values;
}

std::optional<QString> ZRToken::stringForObject(const ZRTemplateRecord& record, const ZRTemplate& elements)
{
    return render(record, elements, false);
}

// Stored text that yields no template gives no string, the same answer as a template that renders
// to nothing.
std::optional<QString> ZRToken::stringForObject(
    const ZRTemplateRecord& record, const std::optional<QString>& storedText)
{
    const std::optional<ZRTemplate> elements = zrTemplateFromStoredText(storedText);
    return elements ? render(record, *elements, false) : std::nullopt;
}

std::optional<QString> ZRToken::filePathForObject(const ZRTemplateRecord& record, const ZRTemplate& elements)
{
    return render(record, elements, true);
}

// Parses like the stored-text form of stringForObject but renders in path mode, where slashes in
// literals separate folders.
std::optional<QString> ZRToken::filePathForObject(
    const ZRTemplateRecord& record, const std::optional<QString>& storedText)
{
    const std::optional<ZRTemplate> elements = zrTemplateFromStoredText(storedText);
    return elements ? render(record, *elements, true) : std::nullopt;
}

// Joins literals and token samples as they are. Unlike render it neither collapses nor sanitises,
// so the preview keeps the spacing of the template. Null tokens are skipped.
QString ZRTokenTransformer::applyFormat(const ZRTemplate& elements, const ZRTemplateLibraryInfo& library)
{
    QString preview;
    for (const ZRTemplateElement& element : elements) {
        if (const QString* literal = std::get_if<QString>(&element))
            preview += *literal;
        else if (const ZRTokenPtr& token = std::get<ZRTokenPtr>(element))
            preview += token->sampleString(library);
    }
    return preview;
}

std::optional<QString> ZRTokenTransformer::transformedValue(
    const std::optional<QString>& storedText, const ZRTemplateLibraryInfo& library)
{
    const std::optional<ZRTemplate> elements = QvTemplateTokenTransformer::transformedValue(storedText);
    // An empty template gives an empty preview; no value is returned just when the stored text
    // yields no template.
    return elements ? std::optional<QString>(applyFormat(*elements, library)) : std::nullopt;
}
