// The templates a new library starts with (and the reset actions restore), the token palettes of the
// template editors, and reference numbers rendered from the reference template.
#pragma once

#include "settings/token.h"

#include <QDateTime>
#include <QString>

#include <optional>

/// Each builder makes its default anew, with titles localised at that moment, and returns its stored
/// text form.
/// Category "/" Date(iso) "-" Contact "-" Unique ID(short): a folder per category, date, contact, uid end.
QString defaultTemplateExport();
/// The reference number.
QString defaultTemplatePDFTopLeft();
/// The date, "iso".
QString defaultTemplatePDFTopRight();
/// The title.
QString defaultTemplatePDFBottomLeft();
/// The gross amount in the library's currency.
QString defaultTemplatePDFBottomRight();
/// The title.
QString defaultTemplateBankReason();
/// The bare counter.
QString defaultTemplateReference();

/// The tokens offered for export, stamp and bank templates: 13 tokens without options, with a one-blank
/// literal between neighbours (25 elements).
ZRTemplate exportTokenPalette();
/// The tokens offered for reference numbers: the counter and the current date.
ZRTemplate referenceTokenPalette();

/// The reference number for the counter: the stored reference template rendered for "counter" and "today";
/// the empty text when there is no template, it does not decode, or it renders none.
QString zrReferenceNumber(const std::optional<QString>& storedTemplate, qint64 counter, const QDateTime& now);
