/*
 * Writes a SEPA credit-transfer file by filling a built-in XML template. zrSepaXml drives it: it
 * refuses unfit facts, picks the template by the library's currency, computes the values and the
 * optional sections, and has zrFillSepaTemplate merge them. The XML structure lives in the
 * templates, so the code supplies only named values and yes-or-no switches.
 */
#include "browse/payment_sepa.h"

#include "browse/payment_reason.h"
#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "zimkit/string.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr qsizetype kNameLength = 70;
constexpr qsizetype kReasonLength = 140;

const QString& notProvided()
{
    static const QString text = QStringLiteral("NOTPROVIDED");
    return text;
}

} // namespace

ZRSepaTemplate zrSepaTemplateFor(const QString& defaultCurrency)
{
    // Every currency other than CHF, an empty one included, leads to the EU file.
    return defaultCurrency == QLatin1String("CHF") ? ZRSepaTemplate::CH : ZRSepaTemplate::EU;
}

QString zrSepaTemplateText(ZRSepaTemplate which)
{
    QFile file(which == ZRSepaTemplate::CH ? QStringLiteral(":/sepa/SEPA-Template-CH.xml")
                                           : QStringLiteral(":/sepa/SEPA-Template-EU.xml"));
    // An empty text stands for failure; zrSepaXml turns it into none, so no empty file is
    // produced.
    if (!file.open(QIODevice::ReadOnly)) {
        log().warn(QStringLiteral("#sepa The built-in template cannot be read"));
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

QString zrFillSepaTemplate(
    const QString& templateText, const QMap<QString, QString>& values, const QMap<QString, bool>& sections)
{
    // The lazy "+?" matters because names may contain "_": in "__A____B__" it stops at the first
    // closing pair and finds A and B, where a greedy match would take "A____B" as one name.
    static const QRegularExpression marker(QStringLiteral("__([A-Z0-9_]+?)__"));
    QString result;
    result.reserve(templateText.size() * 2);
    // Whether the text at each open section level is kept.
    QList<bool> keep;
    // Holds the names of the open sections, innermost last. It grows and shrinks together with
    // `keep`, so the last entries of both describe the same section.
    QList<QString> open;
    // With no section open this is true, so ordinary text is copied. Inside nested sections one
    // false level is enough to drop the text, whatever the inner ones say.
    const auto kept = [&keep] { return std::all_of(keep.begin(), keep.end(), [](bool k) { return k; }); };
    qsizetype position = 0;
    // The template is scanned once and values go straight to the result, so a creditor name that
    // contains "__DATE__" is not replaced in turn.
    auto matches = marker.globalMatch(templateText);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (kept())
            result += QStringView(templateText).mid(position, match.capturedStart() - position);
        position = match.capturedEnd();
        const QString name = match.captured(1);
        const auto section = [&](const char* prefix) -> std::optional<QString> {
            const QLatin1String p(prefix);
            return name.startsWith(p) ? std::optional<QString>(name.mid(p.size())) : std::nullopt;
        };
        bool isMarker = true;
        if (const auto ifName = section("IF_")) {
            open.append(*ifName);
            // A section missing from `sections` counts as off, so its ELSE part is the one kept.
            keep.append(sections.value(*ifName, false));
        } else if (const auto elseName = section("ELSE_"); elseName && !open.isEmpty() && open.last() == *elseName) {
            keep.last() = !sections.value(*elseName, false);
        } else if (const auto endName = section("END_"); endName && !open.isEmpty() && open.last() == *endName) {
            // ELSE and END act only when they name the innermost open section. A mismatched one
            // falls through to the branch below and is treated as an ordinary value name.
            open.removeLast();
            keep.removeLast();
        } else {
            isMarker = false;
            // Only inserted values are escaped; the template's own markup must stay as it is. A
            // name without a value leaves its marker in the output.
            if (kept())
                result += values.contains(name) ? escape(values.value(name)) : match.captured(0);
        }
        // A marker line leaves no empty line behind.
        if (isMarker && position < templateText.size() && templateText.at(position) == QLatin1Char('\n'))
            ++position;
    }
    // Copies the text after the last marker, or the whole template when it has none. A
    // switched-off section that is never closed drops this tail as well.
    if (kept())
        result += QStringView(templateText).mid(position);
    return result;
}

QMap<QString, QString> zrSepaValues(
    const ZRPaymentFacts& facts, const QDateTime& now, const std::function<QString()>& newId)
{
    // The C locale keeps the digits and the format of the dates independent of the user's
    // language.
    const QLocale posix = QLocale::c();
    const QString amount = zrAmountText(zrPayableAmount(facts.gross).value_or(Decimal()));
    const QString bic = zrElectronicBic(facts.debtorBic);
    // newId runs once per identifier, in the order listed, so a counting generator gives
    // predictable ids. The dates use `now` in the time zone it arrives in.
    return {
        { QStringLiteral("ID_MSG"), newId() },
        { QStringLiteral("ID_PAY"), newId() },
        { QStringLiteral("ID_INS"), newId() },
        { QStringLiteral("ID_END"), newId() },
        { QStringLiteral("TYPE"), QStringLiteral("SEPA") },
        { QStringLiteral("AMOUNT_IN_EUR"), amount },
        { QStringLiteral("CREDITOR_NAME"), sepaText(facts.creditorName, kNameLength).value_or(notProvided()) },
        { QStringLiteral("CREDITOR_IBAN"), zrElectronicIban(facts.creditorIban) },
        { QStringLiteral("DEBITOR_NAME"), sepaText(facts.debtorName, kNameLength).value_or(notProvided()) },
        { QStringLiteral("DEBITOR_IBAN"), zrElectronicIban(facts.debtorIban) },
        { QStringLiteral("DEBITOR_BIC"), bic.isEmpty() ? notProvided() : bic },
        { QStringLiteral("CURRENCY"), facts.currency },
        { QStringLiteral("REASON"),
            facts.reason ? sepaText(*facts.reason, kReasonLength).value_or(notProvided()) : notProvided() },
        { QStringLiteral("DATE"), posix.toString(now.date(), QStringLiteral("yyyy'-'MM'-'dd")) },
        { QStringLiteral("CREATION_DATE"), posix.toString(now, QStringLiteral("yyyy'-'MM'-'dd'T'HH':'mm':'ss")) },
    };
}

std::optional<QString> zrSepaXml(const ZRPaymentFacts& facts, const QDateTime& now)
{
    // This must come first: zrSepaValues does not refuse anything and would write a zero amount
    // for a gross that is missing or out of range.
    if (zrPaymentRefusal(facts, ZRPaymentMethodKind::sepaFile) != ZRPaymentRefusal::none)
        return std::nullopt;
    const QString text = zrSepaTemplateText(zrSepaTemplateFor(facts.defaultCurrency));
    if (text.isEmpty())
        return std::nullopt;
    // Section and value names do not clash, since sections are reached only through the IF_, ELSE_
    // and END_ prefixes; DEBITOR_BIC is therefore both a switch and a value.
    const QMap<QString, bool> sections {
        { QStringLiteral("DEBITOR_BIC"), !zrElectronicBic(facts.debtorBic).isEmpty() },
        // Only a payment in EUR goes through the SEPA scheme; the Swiss file carries CHF too.
        { QStringLiteral("SEPA_SERVICE_LEVEL"), facts.currency == QLatin1String("EUR") },
    };
    // Local time makes DATE the user's own calendar day: 23:30 UTC is already the next day at
    // UTC+2.
    return zrFillSepaTemplate(text, zrSepaValues(facts, now.toLocalTime(), [] { return qvUUID(); }), sections);
}
