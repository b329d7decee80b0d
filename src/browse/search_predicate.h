// The search language of the library window's search field, turned into a predicate tree.
//
// Terms are separated by white space and must all hold. A term is an amount comparison
// (">=100", "<-12,50"; a leading "+" or "-" selects credit or debit documents), a word or a
// double-quoted phrase ("-" before text negates it), a field domain written as letters and a
// colon ("ca:office"), one of the shorthand prefixes "#" (tag), "@" (contact) and "$" (category),
// or an option word starting with "/". A plain word that holds a positive number also matches as
// an amount. A date of day, month and year ("2024-03-15", "15 Mar 2024", the locale's short date;
// see search_dates.h) is one term of its own: the documents of that day. Which key paths a domain
// searches, and what an option word means, is the subclass's.
#pragma once

#include "analysis/value_context.h"
#include "store/predicate.h"

#include <QString>
#include <QStringList>

#include <optional>

class ZRSearchPredicate {
public:
    virtual ~ZRSearchPredicate();

    /// The AND of the terms of the text in their order (one term alone as it is); none when the
    /// text yields no term. Never throws.
    std::optional<Predicate> predicateFromSearchString(const QString& searchString) const;

    /// The key paths a term of this domain (lower case, or null for none) searches; may replace the
    /// term's text (a prefix it takes as the domain). Empty: no key path. Subclasses override.
    virtual QStringList attributeNamesForDomain(const QString& domain, QString& value) const;
    /// The predicate of an option word (lower case, without its "/"), or none. Subclasses override.
    virtual std::optional<Predicate> predicateForOption(const QString& option) const;

protected:
    /// The text alternative of a term over `keyPaths` (at least one): BEGINSWITH[cd] for one key
    /// path, else the OR of CONTAINS[cd] over each, in list order.
    virtual Predicate textPredicate(const QStringList& keyPaths, const QString& text) const;
    /// One key path compared with the text, ignoring case and diacritics.
    virtual Predicate keyPathPredicate(const QString& keyPath, Predicate::Op op, const QString& text) const;
    /// The term of a written date: its "date" lies within that local day.
    virtual Predicate dayPredicate(const QDate& day) const;
    /// The locale, the month-first setting and the clock that dates are read with; by default the
    /// user's, without a library.
    virtual ZRValueContext valueContext() const;

private:
    std::optional<Predicate> termForToken(const QString& token) const;
};
