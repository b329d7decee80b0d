// Template tokens: the placeholders of a template, each reading one value of a record and
// formatting it by its kind and chosen option. A template is an ordered list of literal texts and
// tokens (ZRTemplate).
#pragma once

#include "settings/template_record.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

class ZRToken;
using ZRTokenPtr = std::shared_ptr<ZRToken>;

/// One element of a template: a literal text (kept exactly as typed) or a token.
using ZRTemplateElement = std::variant<QString, ZRTokenPtr>;
/// An ordered list of literal texts and tokens. Tokens are shared, as the editor changes them in place;
/// zrTemplateCopy() makes a deep copy.
using ZRTemplate = QList<ZRTemplateElement>;

/// The option a token's user chose: an identifier ("id", stored in `option`) and its menu title.
struct ZRTokenOption {
    QString id;
    QString title;
};

/// The token kinds. Each is a class of its own with the class name stored templates record.
enum class ZRTokenKind {
    Plain, ///< ZRToken: the value's own text
    Date, ///< ZRTokenDate
    Currency, ///< ZRTokenCurrency
    Amount, ///< ZRTokenAmount: gross of the whole record
    Net, ///< ZRTokenNet (a ZRTokenAmount)
    Tax, ///< ZRTokenTax (a ZRTokenAmount)
    UID, ///< ZRTokenUID
    Counter, ///< ZRTokenCounter
    Tags, ///< ZRTokenTags
};

/// Base of all tokens; a plain token renders its value's own text. Tokens are plain data and may be
/// used from any thread; one token must not be changed while another thread reads it.
/// What previews and option titles take from the library they are shown for; the defaults stand for
/// no library.
struct ZRTemplateLibraryInfo {
    qint64 referenceCounter = 1;
    QString currency = QStringLiteral("EUR");
};

class ZRToken {
public:
    ZRToken(QString title, QString key, std::optional<QString> option = std::nullopt);
    virtual ~ZRToken();

    /// Makes a token of the kind; every kind has its own class.
    static ZRTokenPtr make(ZRTokenKind kind, QString title, QString key, std::optional<QString> option = std::nullopt);
    /// The kind stored under a class name, or none for a name that is not a token class.
    static std::optional<ZRTokenKind> kindForClassName(const QString& className);

    virtual ZRTokenKind kind() const { return ZRTokenKind::Plain; }
    /// The class name stored in archives ("ZRToken", "ZRTokenDate", …).
    QString className() const;
    /// The class and its bases up to the root class, as archives record them.
    QStringList classChain() const;

    const QString& title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    const QString& key() const { return m_key; }
    void setKey(const QString& key) { m_key = key; }
    const std::optional<QString>& option() const { return m_option; }
    void setOption(const std::optional<QString>& option) { m_option = option; }

    /// A fresh token of the same kind with equal fields (the stored form written and read back).
    ZRTokenPtr copy() const;

    /// "<#title key=key>".
    QString description() const;

    /// The token's text for the record, or none when the record has no value for it. When the record
    /// does not know the token's key at all, answers none and sets `failure` (when given) to the reason.
    std::optional<QString> transformedObject(const ZRTemplateRecord& record, QString* failure = nullptr) const;
    /// A raw value formatted by the token's kind with `option` (none: the kind's default). Amount kinds
    /// format the decimal they are given.
    std::optional<QString> stringForValue(const ZRRecordValue& value, const std::optional<QString>& option) const;

    /// The kind's option records in menu order, each titled with a sample formatted that way; none for
    /// kinds without options.
    std::optional<QList<ZRTokenOption>> options(const ZRTemplateLibraryInfo& library = {}) const;
    /// The raw sample the option titles show (for the amount kinds the decimal their two keys share).
    ZRRecordValue sampleValue(const ZRTemplateLibraryInfo& library = {}) const;
    /// The preview: the token rendered for the sample, or its description when that gives none.
    QString sampleString(const ZRTemplateLibraryInfo& library = {}) const;
    /// What an editable token field shows: the title, followed by the chosen option's title in parentheses
    /// unless the option is the kind's first one.
    QString displayString(const ZRTemplateLibraryInfo& library = {}) const;
    /// The sample record previews render against, built afresh on each call (18 entries).
    static ZRTemplateDictionary sample(const ZRTemplateLibraryInfo& library = {});

    /// Renders the template for the record: tokens replaced by their texts, literals as they are, white
    /// space collapsed and trimmed. None when the result is empty, or when a token's key is unknown to the
    /// record (logged).
    static std::optional<QString> stringForObject(const ZRTemplateRecord& record, const ZRTemplate& elements);
    /// The same for a stored template text; none when it does not decode to a template.
    static std::optional<QString> stringForObject(
        const ZRTemplateRecord& record, const std::optional<QString>& storedText);
    /// Renders the template as a path relative to an export folder, without extension: every token's text is
    /// sanitised for one file name, literal "/" separates folders, and every component is made safe (no
    /// empty component, no leading dot, no control character), so the path never leaves its folder.
    static std::optional<QString> filePathForObject(const ZRTemplateRecord& record, const ZRTemplate& elements);
    static std::optional<QString> filePathForObject(
        const ZRTemplateRecord& record, const std::optional<QString>& storedText);

private:
    QString m_title;
    QString m_key;
    std::optional<QString> m_option;
};

#define ZR_TOKEN_KIND_CLASS(Name, Base, Kind)                                                                          \
    class Name : public Base {                                                                                         \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
        ZRTokenKind kind() const override { return ZRTokenKind::Kind; }                                                \
    };

/// The token kinds as classes of their own (see ZRTokenKind for what each renders).
ZR_TOKEN_KIND_CLASS(ZRTokenDate, ZRToken, Date)
ZR_TOKEN_KIND_CLASS(ZRTokenCurrency, ZRToken, Currency)
ZR_TOKEN_KIND_CLASS(ZRTokenAmount, ZRToken, Amount)
ZR_TOKEN_KIND_CLASS(ZRTokenNet, ZRTokenAmount, Net)
ZR_TOKEN_KIND_CLASS(ZRTokenTax, ZRTokenAmount, Tax)
ZR_TOKEN_KIND_CLASS(ZRTokenUID, ZRToken, UID)
ZR_TOKEN_KIND_CLASS(ZRTokenCounter, ZRToken, Counter)
ZR_TOKEN_KIND_CLASS(ZRTokenTags, ZRToken, Tags)

#undef ZR_TOKEN_KIND_CLASS

/// Preview of a template for the editor: literals unchanged, each token's sampleString(), joined without
/// collapsing or trimming.
struct ZRTokenTransformer {
    static QString applyFormat(const ZRTemplate& elements, const ZRTemplateLibraryInfo& library = {});
    /// The stored text's preview, or none when it does not decode to a template.
    static std::optional<QString> transformedValue(
        const std::optional<QString>& storedText, const ZRTemplateLibraryInfo& library = {});
};

/// Deep copy of a template: literals as they are, every token copied.
ZRTemplate zrTemplateCopy(const ZRTemplate& elements);

/// Whether two templates have the same elements in the same order: equal literals, and tokens of the
/// same kind with equal title, key and option.
bool zrTemplatesEqual(const ZRTemplate& a, const ZRTemplate& b);
