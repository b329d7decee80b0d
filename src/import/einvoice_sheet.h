// What a reader sees of an invoice, in words of the reader's language (German for "de", English otherwise):
// the seller, the buyer and other parties, the document's facts, the lines, allowances and charges, the tax
// breakdown, the totals, payment and attachments. The PDF renderer lays it out; the plain text of it is the
// document text handed to the analysis, with the seller's name and address as its first lines.
//
// Threads: any; plain values.
#pragma once

#include "import/einvoice_model.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

using EInvoiceFacts = std::vector<std::pair<QString, QString>>;

struct EInvoiceSheetTable {
    struct Column {
        QString title;
        double width = 1; ///< share of the table's width
        bool right = false; ///< amounts and numbers are right-aligned
    };
    std::vector<Column> columns;
    std::vector<std::vector<QStringList>> rows; ///< row → cell → lines (the first line of a cell is its main one)

    bool isEmpty() const { return rows.empty(); }
};

struct EInvoiceSheetParty {
    QString label;
    QStringList lines;
};

struct EInvoiceSheet {
    QString language;
    QString title; ///< "Invoice", "Credit note", …
    QStringList seller; ///< name first, then address, identifiers and contact
    std::vector<EInvoiceSheetParty> parties; ///< the buyer first, then payee, delivery and tax representative
    EInvoiceFacts facts; ///< number, dates, references
    QStringList notes;
    EInvoiceSheetTable lines;
    EInvoiceSheetTable allowancesCharges;
    EInvoiceSheetTable taxes;
    EInvoiceFacts totals; ///< the last one is the amount due
    QString paymentTitle;
    EInvoiceFacts payment;
    QStringList paymentTerms;
    QString attachmentsTitle;
    QStringList attachments;
    QString footer; ///< the document's title and number, on every page
    QString pageFormat; ///< "Page %1 of %2"
};

EInvoiceSheet makeEInvoiceSheet(const EInvoice& invoice, const QString& language);
/// The sheet as plain text, one value a line, the seller's lines first.
QString einvoiceSheetText(const EInvoiceSheet& sheet);
/// An amount in the sheet's language, with at least two fraction digits and all the digits it has beyond.
QString formatEInvoiceAmount(const Decimal& amount, const QString& language);
