// What the document values read of the library a record belongs to: its shown sidebar node and a few
// shared settings. The record's library environment answers them.
#pragma once

#include <QString>

/// A snapshot of the library's facts the document values depend on.
struct ZRLibraryFacts {
    bool hasLibrary = false;
    bool hasSettings = false; ///< the shared settings record exists
    bool paymentDateSignificant = false; ///< `sPaymentDateSignificant`
    bool showPayment = false; ///< `sShowPayment`
    bool monthFirst = false; ///< `sFeatureDateFormatMDY`
    QString treeNodeUid; ///< uid of the sidebar node the library window shows; empty when none
};
