// Currency names, codes and symbols found in free text.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

/// One currency name or symbol found in a text.
struct ZRFoundCurrency {
    std::optional<QString> currencyCode; ///< absent when the name maps to no code
    qsizetype location = 0;
    qsizetype length = 0;

    /// The dictionary form: "currencyCode" with the code, or a null value.
    QVariantMap toVariantMap() const;
};

/// Finds currencies in text. The name table and the expression are built once per process and
/// never change; an instance keeps only the most frequent code of its last search, so share an
/// instance between threads only with your own locking.
class ZRReceiptParserCurrency {
public:
    /// Called per match with the searched text, the match's location and length, and the code.
    using Block = std::function<void(
        const QString& text, qsizetype location, qsizetype length, const std::optional<QString>& currencyCode)>;

    /// Every currency name of the text in text order. "$" and "¥" resolve to `defaultCurrency` when it
    /// is one of the codes the symbol can mean. `ocr` is accepted and has no effect.
    QList<ZRFoundCurrency> findInText(
        const QString& text, bool ocr, const QString& defaultCurrency, const Block& block = {});

    /// The most frequent code of the last search (the first to reach the top count); empty when none.
    QString currencyCode() const { return m_currencyCode; }

    /// Lower-case name or symbol → ISO code.
    static const QHash<QString, QString>& nameTable();
    /// The codes "$" may stand for.
    static const QStringList& dollarCodes();
    /// The codes "¥" may stand for.
    static const QStringList& yenCodes();

private:
    QString m_currencyCode;
};
