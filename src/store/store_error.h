// The error value of store operations (no exceptions leave the store).
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>

struct StoreError {
    /// "QuorvelStore" for store and validation errors, "SQLite" for errors of the database itself.
    QString domain;
    int code = 0;
    QString message;
    /// Entries in a stable order. "NSDetailedErrors" holds a QVariantList of QVariantMap, one per
    /// failed check (keys "NSValidationErrorKey", "NSValidationErrorObject", "reason").
    QList<QPair<QString, QVariant>> userInfo;

    bool isError() const { return code != 0 || !domain.isEmpty(); }
    QString description() const;

    enum Code {
        StoreOpenFailed = 256,
        NotOurStore = 259,
        ValidationMultipleErrors = 1560,
        ValidationFailed = 1550,
        UniqueConstraint = 133021,
        FetchFailed = 134060,
        SaveFailed = 134030,
        InvalidPredicate = 134061,
    };
};
