// The SEPA credit-transfer file of one payment: the ISO 20022 pain.001.001.09 message of the
// European Payments Council's scheme, or its Swiss Payment Standards variant for libraries kept in
// CHF, filled from built-in templates. Pure functions apart from reading the templates (Qt
// resources); any thread.
#pragma once

#include "browse/payment_request.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

enum class ZRSepaTemplate { EU, CH };

/// The Swiss template for a library kept in CHF, else the European one.
ZRSepaTemplate zrSepaTemplateFor(const QString& defaultCurrency);
/// The template's text (the resource ":/sepa/SEPA-Template-EU.xml" or "…-CH.xml").
QString zrSepaTemplateText(ZRSepaTemplate which);

/// Fills a template in one pass: each "__NAME__" placeholder found in `values` becomes its value
/// escaped for XML (so a value holding a placeholder's name stays that text); others stay as they
/// are. "__IF_NAME__ … [__ELSE_NAME__ …] __END_NAME__" keeps the first part when `sections` holds
/// NAME as true and the other part otherwise; a marker alone on its line takes its line break along.
QString zrFillSepaTemplate(
    const QString& templateText, const QMap<QString, QString>& values, const QMap<QString, bool>& sections);

/// The placeholder values of the file for `facts` (checked with zrPaymentRefusal first), made at
/// `now` (local time, Gregorian, POSIX digits) with `newId` for each of the four identifiers.
QMap<QString, QString> zrSepaValues(
    const ZRPaymentFacts& facts, const QDateTime& now, const std::function<QString()>& newId);

/// The file's text for `facts`, or none when zrPaymentRefusal refuses them for a SEPA file.
std::optional<QString> zrSepaXml(const ZRPaymentFacts& facts, const QDateTime& now);
