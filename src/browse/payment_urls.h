// The hand-offs of a payment to a banking application: the "bank://singlepayment" URL (reason in
// four lines) and the "ifinance://transfer" URL (reason in one). Every value is percent-encoded.
// Pure functions; any thread.
#pragma once

#include "browse/payment_request.h"

#include <QString>

#include <optional>

/// "bank://singlepayment?amount=…&iban=…&name=…&reason1=…&reason4=…": name and IBAN may be
/// empty, the amount is the gross as the inspector shows it, and the four reason lines are there
/// even when empty. None when no URL can be made.
std::optional<QString> zrBankSinglePaymentUrl(const ZRPaymentFacts& facts);

/// "ifinance://transfer?amount=…&creditorname=…&iban=…[&remittancetext=…]": the amount with "."
/// and two decimals, and the reason (line breaks as blanks) only when there is one.
std::optional<QString> zrIFinanceTransferUrl(const ZRPaymentFacts& facts);
