/*
 * Ties each token kind to its stored class name and its C++ class, and copies and compares tokens
 * and templates. One table serves both directions, kind to name for writing archives and name to
 * kind for reading them, while make() picks the class to build. Copying a token goes through the
 * archive code in template_storage, which in turn calls make(), kindForClassName() and
 * classChain() here.
 */
#include "settings/token.h"

#include "settings/template_storage.h"

#include <array>

namespace {

struct KindName {
    ZRTokenKind kind;
    const char* name;
};

// These names are written into stored templates. Changing one makes the reader refuse archives
// that hold the old name, so a new kind needs a new row, a larger array size and a case in make().
constexpr std::array<KindName, 9> kKindNames { {
    { ZRTokenKind::Plain, "ZRToken" },
    { ZRTokenKind::Date, "ZRTokenDate" },
    { ZRTokenKind::Currency, "ZRTokenCurrency" },
    { ZRTokenKind::Amount, "ZRTokenAmount" },
    { ZRTokenKind::Net, "ZRTokenNet" },
    { ZRTokenKind::Tax, "ZRTokenTax" },
    { ZRTokenKind::UID, "ZRTokenUID" },
    { ZRTokenKind::Counter, "ZRTokenCounter" },
    { ZRTokenKind::Tags, "ZRTokenTags" },
} };

QString nameOf(ZRTokenKind kind)
{
    for (const KindName& entry : kKindNames) {
        if (entry.kind == kind)
            return QLatin1String(entry.name);
    }
    return QStringLiteral("ZRToken");
}

} // namespace

ZRToken::ZRToken(QString title, QString key, std::optional<QString> option)
    : m_title(std::move(title))
    , m_key(std::move(key))
    , m_option(std::move(option))
{
}

ZRToken::~ZRToken() = default;

// Plain leaves the switch and is built as the base class at the end, as is a value outside the
// enumeration.
ZRTokenPtr ZRToken::make(ZRTokenKind kind, QString title, QString key, std::optional<QString> option)
{
    switch (kind) {
    case ZRTokenKind::Plain:
        break;
    case ZRTokenKind::Date:
        return std::make_shared<ZRTokenDate>(std::move(title), std::move(key), std::move(option));
    case ZRTokenKind::Currency:
        return std::make_shared<ZRTokenCurrency>(std::move(title), std::move(key), std::move(option));
    case ZRTokenKind::Amount:
        return std::make_shared<ZRTokenAmount>(std::move(title), std::move(key), std::move(option));
    case ZRTokenKind::Net:
        return std::make_shared<ZRTokenNet>(std::move(title), std::move(key), std::move(option));
    case ZRTokenKind::Tax:
        return std::make_shared<ZRTokenTax>(std::move(title), std::move(key), std::move(option));
    case ZRTokenKind::UID:
        return std::make_shared<ZRTokenUID>(std::move(title), std::move(key), std::move(option));
    case ZRTokenKind::Counter:
        return std::make_shared<ZRTokenCounter>(std::move(title), std::move(key), std::move(option));
    case ZRTokenKind::Tags:
        return std::make_shared<ZRTokenTags>(std::move(title), std::move(key), std::move(option));
    }
    return std::make_shared<ZRToken>(std::move(title), std::move(key), std::move(option));
}

// The match is exact, including case. The archive reader uses a none from here to refuse a class,
// so each row in the table widens what it accepts.
std::optional<ZRTokenKind> ZRToken::kindForClassName(const QString& className)
{
    for (const KindName& entry : kKindNames) {
        if (className == QLatin1String(entry.name))
            return entry.kind;
    }
    return std::nullopt;
}

QString ZRToken::className() const { return nameOf(kind()); }

// Has to agree with the bases given to ZR_TOKEN_KIND_CLASS. Net, for example, yields ZRTokenNet,
// ZRTokenAmount, ZRToken, NSObject, and Plain just ZRToken, NSObject.
QStringList ZRToken::classChain() const
{
    QStringList chain { className() };
    const ZRTokenKind k = kind();
    if (k == ZRTokenKind::Net || k == ZRTokenKind::Tax)
        chain << QStringLiteral("ZRTokenAmount");
    if (k != ZRTokenKind::Plain)
        chain << QStringLiteral("ZRToken");
    chain << QStringLiteral("NSObject");
    return chain;
}

// The reading rules include the rewriting of old keys, so a token with the key "sender.title"
// gives a copy with "contact.title".
ZRTokenPtr ZRToken::copy() const
{
    // Through the stored form, so a copy follows the same reading rules as a stored token.
    std::optional<ZRArchivedObject> object = qvQuorvelDataUnserialize(qvQuorvelDataSerialize(*this));
    if (object) {
        if (ZRTokenPtr* token = std::get_if<ZRTokenPtr>(&*object))
            return *token;
    }
    // Reached when the round trip gives no token; the fields are then copied directly, so the
    // caller still gets one.
    return make(kind(), m_title, m_key, m_option);
}

QString ZRToken::description() const { return QStringLiteral("<#%1 key=%2>").arg(m_title, m_key); }

// Copies element by element, so a token that stands twice becomes two independent ones. A null
// token stays null.
ZRTemplate zrTemplateCopy(const ZRTemplate& elements)
{
    ZRTemplate copy;
    copy.reserve(elements.size());
    for (const ZRTemplateElement& element : elements) {
        if (const ZRTokenPtr* token = std::get_if<ZRTokenPtr>(&element))
            copy.append(*token ? (*token)->copy() : ZRTokenPtr());
        else
            copy.append(element);
    }
    return copy;
}

// Compares tokens by their fields, since comparing the shared pointers would only tell whether
// they are the same object.
bool zrTemplatesEqual(const ZRTemplate& a, const ZRTemplate& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString* textA = std::get_if<QString>(&a[i]);
        const QString* textB = std::get_if<QString>(&b[i]);
        // A text never equals a token; past this block both elements are tokens.
        if (textA || textB) {
            if (!textA || !textB || *textA != *textB)
                return false;
            continue;
        }
        const ZRTokenPtr& tokenA = std::get<ZRTokenPtr>(a[i]);
        const ZRTokenPtr& tokenB = std::get<ZRTokenPtr>(b[i]);
        // A null token equals only another null token, and the fields below are read from non-null
        // ones.
        if (!tokenA || !tokenB) {
            if (tokenA != tokenB)
                return false;
            continue;
        }
        // An absent option differs from an empty one, as the optionals themselves are compared.
        if (tokenA->kind() != tokenB->kind() || tokenA->title() != tokenB->title() || tokenA->key() != tokenB->key()
            || tokenA->option() != tokenB->option())
            return false;
    }
    return true;
}
