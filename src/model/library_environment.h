// The library a context's records belong to, as the model sees it: its document library (asset files,
// export template), its facts, its exchange-rate module, its default currency and this machine's
// device identifier. The library owns one and attaches it to its main context, whose children answer
// the same; tests attach their own to the contexts they make. Every method may be called from any
// thread (the sync engine reads and sets the default currency during a round on its own thread).
#pragma once

#include "analysis/value_context.h"
#include "model/library_facts.h"
#include "settings/token.h"
#include "store/context_environment.h"

#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class ObjectContext;
class ZRDocumentLibrary;
class ZRExchangeRate;

class ZRLibraryEnvironment : public ContextEnvironment {
public:
    ZRLibraryEnvironment();
    ~ZRLibraryEnvironment() override;
    ZRLibraryEnvironment(const ZRLibraryEnvironment&) = delete;
    ZRLibraryEnvironment& operator=(const ZRLibraryEnvironment&) = delete;

    /// The library's asset and template access; null when there is none (closed, or a bare store).
    std::shared_ptr<ZRDocumentLibrary> documentLibrary() const;
    void setDocumentLibrary(std::shared_ptr<ZRDocumentLibrary> library);
    /// The module that sets a document's exchange rate; null when there is none.
    std::shared_ptr<ZRExchangeRate> exchangeRateModule() const;
    void setExchangeRateModule(std::shared_ptr<ZRExchangeRate> module);
    /// The code new documents take and amounts are converted into; "USD" until set.
    QString defaultCurrencyCode() const;
    void setDefaultCurrencyCode(const QString& code);
    /// This machine's device identifier: the one set here, else the user default (qvDeviceId()).
    QString deviceId() const;
    void setDeviceId(const QString& deviceId);

    /// What the document values read of the library; all false here, a library answers its own.
    virtual ZRLibraryFacts facts() const;
    /// Counter and currency for template previews; none here, a library answers its own.
    virtual std::optional<ZRTemplateLibraryInfo> templateLibraryInfo() const;

    /// The user's locale with the library's default currency and month-first setting.
    ZRValueContext valueContext() const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<ZRDocumentLibrary> m_documentLibrary;
    std::shared_ptr<ZRExchangeRate> m_exchangeModule;
    QString m_defaultCurrencyCode;
    QString m_deviceId;
};

/// The environment of the context's library; null for no context or a context without one.
ZRLibraryEnvironment* zrLibraryEnvironment(const ObjectContext* moc);

/// The context's document library; null without one.
std::shared_ptr<ZRDocumentLibrary> zrDocumentLibrary(const ObjectContext* moc);
/// The context's exchange-rate module; null without one.
std::shared_ptr<ZRExchangeRate> zrExchangeRateModule(const ObjectContext* moc);
/// The facts of the context's library; all false without one.
ZRLibraryFacts zrLibraryFacts(const ObjectContext* moc);
/// The values a transformer reads for the context's library; the user's locale alone without one.
ZRValueContext zrValueContext(const ObjectContext* moc);
/// Counter and currency for template previews of the context's library; the defaults without one.
ZRTemplateLibraryInfo zrTemplateLibraryInfo(const ObjectContext* moc);
