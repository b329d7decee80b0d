function swiftSyncCreateFakeContent(count, language, taxRates, currency) { return { items: [], pdf: [] }; }
