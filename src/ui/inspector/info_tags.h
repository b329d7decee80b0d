// The inspector panel of the document's tags: the tags as tokens (chips in rows, then a line to
// type the next one), completions from the library's tags while typing, and a panel that grows
// with its rows.
#pragma once

#include "ui/toolkit/view_controller.h"

#include <QFrame>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCompleter;
class QLineEdit;
class QStringListModel;
class TagSchema;
class ZRFlowLayout;

/// Tokens in rows with a line edit after them: a comma, Return or leaving the field ends the typed
/// token; a token's close button removes it. Each such edit reports the whole new list.
class ZRInfoTagsTokenField : public QFrame {
    Q_OBJECT
public:
    /// The height of one row of tokens, and the gap between rows.
    static constexpr int kRowHeight = 18;
    static constexpr int kRowSpacing = 3;

    explicit ZRInfoTagsTokenField(QWidget* parent = nullptr);

    /// Shows these tokens (the typed text stays).
    void setTokens(const QStringList& tokens);
    QStringList tokens() const { return m_tokens; }
    QLineEdit* lineEdit() const { return m_edit; }
    /// Where the completions for a typed text come from.
    void setCompletionSource(std::function<QStringList(const QString&)> source) { m_source = std::move(source); }
    /// The panel whose height follows the rows.
    void setPanelView(QWidget* panel) { m_panel = panel; }
    /// Ends the typed token, if any (see the class).
    void commitTypedToken();
    /// The height the rows need at the present width.
    int contentHeight() const;
    /// Gives the panel the height for the rows.
    void updateHeight();

Q_SIGNALS:
    /// The user added or removed a token: the tokens as they are now.
    void tokensEdited(const QStringList& tokens);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildChips();
    void removeToken(int index);
    void offerCompletions(const QString& text);

    ZRFlowLayout* m_flow = nullptr;
    QLineEdit* m_edit = nullptr;
    QCompleter* m_completer = nullptr;
    QStringListModel* m_completions = nullptr;
    QList<QWidget*> m_chips;
    QStringList m_tokens;
    std::function<QStringList(const QString&)> m_source;
    QPointer<QWidget> m_panel;
};

class ZRInfoTags : public ZRViewController {
    Q_OBJECT
public:
    static constexpr int kTagsFieldTag = 11;

    explicit ZRInfoTags(ZRQuorvelLibrary* library, QObject* parent = nullptr);
    ~ZRInfoTags() override;

    void setRepresentedObject(const QVariant& object) override;
    ZRInfoTagsTokenField* tokenField() const { return m_field; }

    /// The titles of the library's tags (neither archived nor deleted) that begin with `substring`,
    /// ignoring case and diacritics, in the library's order; `matches` keeps their records.
    QStringList completionsForSubstring(const QString& substring);
    const QList<TagSchema*>& matches() const { return m_matches; }
    /// Stores the tags of these titles (making missing tags) and saves; without a context the tags
    /// stay.
    void setTokens(const QStringList& titles);

protected:
    QWidget* loadView() override;

private:
    void showTags();

    QPointer<ZRInfoTagsTokenField> m_field;
    QList<TagSchema*> m_matches;
    QMetaObject::Connection m_changes;
};
