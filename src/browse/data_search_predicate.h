// The search language over documents: the key paths each domain searches, and how the linked
// titles (category, contact, tags) become tests of the stored uids, so that one predicate runs in
// memory and in SQL alike. The titles are looked up when the text is translated: translate again
// after records change.
#pragma once

#include "browse/search_predicate.h"

class ObjectContext;

class ZRDataSearchPredicate : public ZRSearchPredicate {
public:
    /// Linked titles are looked up among the live records of `moc` (none without it).
    explicit ZRDataSearchPredicate(ObjectContext* moc);

    /// The key paths searched by a term without domain, in order.
    static const QStringList& defaultKeyPaths();

    /// No domain: "#", "@" and "$" take the tag, contact and category domain (and are removed from
    /// `value`), anything else searches the default list. "ca…" searches the category title, "p…"
    /// and "co…" the contact title, "t…" the tag titles; other domains search nothing.
    QStringList attributeNamesForDomain(const QString& domain, QString& value) const override;
    /// Documents know no option words.
    std::optional<Predicate> predicateForOption(const QString& option) const override;

    /// A free-text term: the text anywhere in the document's own text fields (one search, which
    /// the store answers from its text index) or its linked titles. Every free-text term is built
    /// here and nowhere else.
    Predicate freeTextPredicate(const QString& text) const;

protected:
    Predicate textPredicate(const QStringList& keyPaths, const QString& text) const override;
    /// The linked-title key paths become the uids whose live record's title matches; a tag term
    /// holds when any of the document's tags matches. No matching record: FALSEPREDICATE.
    Predicate keyPathPredicate(const QString& keyPath, Predicate::Op op, const QString& text) const override;
    /// The library's month-first setting with the user's locale.
    ZRValueContext valueContext() const override;

private:
    QStringList liveUidsWithTitle(const QString& entityName, Predicate::Op op, const QString& text) const;

    ObjectContext* m_moc = nullptr;
};
