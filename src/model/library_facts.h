// What the document values read of the open library: its shown sidebar node and a few shared
// settings. The library layer installs the provider when a library opens and removes it on close.
#pragma once

#include <QString>

#include <functional>

/// A snapshot of the open library's facts the document values depend on.
struct ZRLibraryFacts {
    bool hasLibrary = false;
    bool hasSettings = false; ///< the shared settings record exists
    bool paymentDateSignificant = false; ///< `sPaymentDateSignificant`
    bool showPayment = false; ///< `sShowPayment`
    QString treeNodeUid; ///< uid of the sidebar node the library window shows; empty when none
};

/// The facts of the open library; all false without a provider. Guarded: any thread may call, the
/// provider runs on the caller's thread.
ZRLibraryFacts zrCurrentLibraryFacts();
/// Installs (or with an empty function removes) the provider.
void zrSetLibraryFactsProvider(std::function<ZRLibraryFacts()> provider);
