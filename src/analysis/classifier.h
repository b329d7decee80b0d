// A document's letterhead signature: a short token string that documents of one sender share.
#pragma once

#include <QString>
#include <QStringList>

/// Condenses a text into its token string. Stateless apart from one process-wide expression built
/// once; any thread may call. The data model wraps these for a document's `content`.
class ZRClassifier {
public:
    /// The signature of the first two meaningful lines: empty, or one entry.
    static QStringList tokensForText(const QString& content);
    /// The token string (at most 12 characters); empty when the text gives fewer than 9 characters.
    static QString tokenStringForText(const QString& content);
};
