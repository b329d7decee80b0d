// The live contacts, categories and tags of one context, each fetched once, for work over many
// documents (an export, a table) that reads every document's links: without it each document costs
// a store query per link. The answers are those of qvContact, qvCategory, qvTags and
// qvTagsAsCommaSeparatedString at the time of the fetch; a document of another context is answered
// by those functions themselves. Call on the thread of the context, while its records are not
// changed.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

class CategorySchema;
class ContactSchema;
class DocumentSchema;
class ObjectContext;
class TagSchema;

class ZRLinkedRecords {
public:
    /// Fetches the records of `context` (none when it is null).
    explicit ZRLinkedRecords(ObjectContext* context);

    ContactSchema* contact(const DocumentSchema& document) const;
    CategorySchema* category(const DocumentSchema& document) const;
    /// The live tags the document names, in the order the store keeps them.
    QList<TagSchema*> tags(const DocumentSchema& document) const;
    /// Their titles sorted case-insensitively for the user's locale, joined with ", ".
    QString tagsText(const DocumentSchema& document) const;
    QString contactTitle(const DocumentSchema& document) const;
    QString categoryTitle(const DocumentSchema& document) const;

private:
    bool covers(const DocumentSchema& document) const;

    ObjectContext* m_context = nullptr;
    QHash<QString, ContactSchema*> m_contacts;
    QHash<QString, CategorySchema*> m_categories;
    /// uid → the tag and its place in the store's order
    QHash<QString, std::pair<TagSchema*, int>> m_tags;
};
