/*
 * Shows a document's tags as removable chips followed by a line edit, and stores the whole list
 * after each edit by the user. The token field knows only titles: it reports an edit through
 * tokensEdited, and the panel turns the titles into tag records, saves them and shows what was
 * stored. Setting tokens from the document emits no signal, so showing never leads to storing.
 * While the user types, the field asks the panel for matching titles, and the panel's height
 * follows the number of rows.
 */
#include "ui/inspector/info_tags.h"

#include "browse/detail_values.h"
#include "browse/panel_heights.h"
#include "browse/tags_transformer.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/document_tags.h"
#include "model/schema.h"
#include "store/object_array_model.h"
#include "ui/toolkit/document_variant.h"
#include "ui/toolkit/flow_layout.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/record_observer.h"
#include "ui/toolkit/view.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

// MARK: token field

ZRInfoTagsTokenField::ZRInfoTagsTokenField(QWidget* parent)
    : QFrame(parent)
{
    // One point of frame on each side: the 2 points the panel adds to the tokens' height.
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setLineWidth(1);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    m_flow = new ZRFlowLayout(this, 4, kRowSpacing);
    m_flow->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("tagsLineEdit"));
    m_edit->setFrame(false);
    m_edit->setFixedSize(100, kRowHeight);
    m_edit->installEventFilter(this);
    m_flow->addWidget(m_edit);
    // Focus given to the frame, for instance through the label's buddy, lands in the line edit.
    setFocusProxy(m_edit);
    m_completions = new QStringListModel(this);
    m_completer = new QCompleter(m_completions, this);
    // The list holds the matches already; the completer only shows them.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setWidget(m_edit);
    // The chosen title replaces everything typed so far and becomes a token at once, without a
    // further comma or Return.
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this, [this](const QString& title) {
        m_edit->setText(title);
        commitTypedToken();
    });
    connect(m_edit, &QLineEdit::textEdited, this, &ZRInfoTagsTokenField::offerCompletions);
}

void ZRInfoTagsTokenField::setTokens(const QStringList& tokens)
{
    // After the field's own edit m_tokens is already up to date, so the panel's refresh rebuilds
    // the chips only when the stored tags differ from the typed ones.
    if (tokens == m_tokens)
        return;
    m_tokens = tokens;
    rebuildChips();
}

void ZRInfoTagsTokenField::rebuildChips()
{
    for (QWidget* chip : std::as_const(m_chips)) {
        m_flow->removeWidget(chip);
        chip->hide();
        // Later: this may run inside a click on the chip's own button.
        chip->deleteLater();
    }
    m_chips.clear();
    // The line edit is taken out and added again after the chips, because the flow layout places
    // its items in order and typing belongs at the end. The widget itself survives, and with it
    // the typed text.
    m_flow->removeWidget(m_edit);
    for (int i = 0; i < m_tokens.size(); ++i) {
        auto* chip = new QFrame(this);
        chip->setObjectName(QStringLiteral("tagChip"));
        chip->setFixedHeight(kRowHeight);
        chip->setStyleSheet(QStringLiteral("QFrame#tagChip { background: palette(midlight); border: 1px solid "
                                           "palette(mid); border-radius: 8px; }"));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(7, 0, 2, 0);
        row->setSpacing(1);
        auto* title = new QLabel(m_tokens.at(i), chip);
        title->setObjectName(QStringLiteral("tagChipTitle"));
        auto* close = new QToolButton(chip);
        close->setObjectName(QStringLiteral("tagChipRemove"));
        close->setText(QStringLiteral("×"));
        close->setAutoRaise(true);
        close->setFocusPolicy(Qt::NoFocus);
        close->setFixedSize(kRowHeight - 4, kRowHeight - 4);
        close->setToolTip(localize(QStringLiteral("Remove")));
        row->addWidget(title);
        row->addWidget(close);
        // The captured index stays right because every change of the tokens rebuilds all chips
        // with new indexes.
        connect(close, &QToolButton::clicked, this, [this, i] { removeToken(i); });
        m_flow->addWidget(chip);
        chip->show();
        m_chips.append(chip);
    }
    m_flow->addWidget(m_edit);
    updateHeight();
}

// Splits at commas, so pasted text can give several tokens: "rent, , office," adds "rent" and
// "office", and the blank parts fall away. Text of only commas or spaces is cleared and reports
// nothing.
void ZRInfoTagsTokenField::commitTypedToken()
{
    QStringList typed;
    for (const QString& part : m_edit->text().split(QLatin1Char(',')))
        if (const QString token = part.trimmed(); !token.isEmpty())
            typed.append(token);
    // Cleared before anything is reported: storing or hiding the list can move the focus and bring
    // control back here, and the second call must find no text to add again.
    m_edit->clear();
    m_completer->popup()->hide();
    if (typed.isEmpty())
        return;
    m_tokens += typed;
    rebuildChips();
    Q_EMIT tokensEdited(m_tokens);
}

void ZRInfoTagsTokenField::removeToken(int index)
{
    // A removed chip lives on until the event loop deletes it, so an index past the shortened list
    // is ignored.
    if (index < 0 || index >= m_tokens.size())
        return;
    m_tokens.removeAt(index);
    rebuildChips();
    Q_EMIT tokensEdited(m_tokens);
}

void ZRInfoTagsTokenField::offerCompletions(const QString& text)
{
    // Blank text asks for nothing; otherwise an empty prefix could match every tag in the library.
    const QStringList titles = m_source && !text.trimmed().isEmpty() ? m_source(text.trimmed()) : QStringList();
    m_completions->setStringList(titles);
    if (titles.isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    m_completer->setCompletionPrefix(QString());
    m_completer->complete();
}

bool ZRInfoTagsTokenField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Comma || key == Qt::Key_Return || key == Qt::Key_Enter) {
            commitTypedToken();
            // The key is consumed, so a comma never gets into the text and Return does not travel
            // on to the line edit or the window.
            return true;
        }
    } else if (watched == m_edit && event->type() == QEvent::FocusOut) {
        // Not when the completion list takes the focus for a moment.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            commitTypedToken();
    }
    // A focus loss is passed on even after the commit, since the line edit still needs it to end
    // its own editing state.
    return QFrame::eventFilter(watched, event);
}

// The width inside the frame decides how the chips wrap; a narrower field can need more rows and
// so a greater height.
int ZRInfoTagsTokenField::contentHeight() const { return m_flow->heightForWidth(contentsRect().width()); }

void ZRInfoTagsTokenField::updateHeight()
{
    if (m_panel)
        m_panel->setFixedHeight(zrTagsPanelHeight(contentHeight()));
}

void ZRInfoTagsTokenField::resizeEvent(QResizeEvent* event)
{
    // A new width can wrap the chips differently, so the panel's height is worked out anew.
    QFrame::resizeEvent(event);
    updateHeight();
}

// MARK: panel

ZRInfoTags::ZRInfoTags(ZRQuorvelLibrary* library, QObject* parent)
    : ZRViewController(library, parent)
{
}

ZRInfoTags::~ZRInfoTags()
{
    // Ends the observation before the document is cleared, so that no late change reaches
    // showTags.
    disconnect(m_changes);
    ZRViewController::setRepresentedObject(QVariant());
}

QWidget* ZRInfoTags::loadView()
{
    auto* view = new ZRView;
    auto* layout = new QVBoxLayout(view);
    // With the label these make the 36 points around the tokens.
    layout->setContentsMargins(8, 4, 8, 8);
    layout->setSpacing(2);
    auto* label = new QLabel(QStringLiteral("Tags"), view);
    label->setFixedHeight(22);
    m_field = new ZRInfoTagsTokenField(view);
    m_field->setObjectName(QStringLiteral("tagsTokenField"));
    m_field->setProperty("tag", kTagsFieldTag);
    m_field->setProperty(kZRObservedKeyPathProperty, QStringLiteral("representedObject.qvTags"));
    m_field->setPanelView(view);
    m_field->setCompletionSource([this](const QString& text) { return completionsForSubstring(text); });
    label->setBuddy(m_field);
    layout->addWidget(label);
    layout->addWidget(m_field, 1);
    connect(m_field, &ZRInfoTagsTokenField::tokensEdited, this, &ZRInfoTags::setTokens);
    showTags();
    return view;
}

// Committing emits tokensEdited, which runs setTokens directly. That call still finds the old
// document, so it has to happen before the base class takes the new object.
void ZRInfoTags::setRepresentedObject(const QVariant& object)
{
    // A token still being typed belongs to the document it was typed for.
    if (m_field)
        m_field->commitTypedToken();
    disconnect(m_changes);
    ZRViewController::setRepresentedObject(object);
    DocumentSchema* document = zrDocumentOf(representedObject());
    // The tags shown are a derived value, so the observer watches all key paths they depend on
    // rather than a single property.
    m_changes = zrObserveContext(this, document, [this, document](const ChangeSet& changes) {
        if (zrChangesTouch(changes, document, keyPathsForValuesAffectingQvTags()))
            showTags();
    });
    showTags();
}

void ZRInfoTags::showTags()
{
    if (!m_field)
        return;
    DocumentSchema* document = zrDocumentOf(representedObject());
    m_field->setTokens(document ? QvTagsTransformer::transformedValue(qvTags(*document)) : QStringList());
    m_field->setEnabled(document != nullptr);
}

QStringList ZRInfoTags::completionsForSubstring(const QString& substring)
{
    ZRQuorvelLibrary* lib = library();
    ObjectArrayModel* tags = lib ? lib->tagsArrayController() : nullptr;
    // Each query replaces m_matches, so matches() speaks only of the latest typed text.
    m_matches = tags ? zrTagCompletions(tags->arrangedObjects(), substring) : QList<TagSchema*>();
    return zrTagTitles(m_matches);
}

void ZRInfoTags::setTokens(const QStringList& titles)
{
    DocumentSchema* document = zrDocumentOf(representedObject());
    if (!document)
        return;
    // No result means the titles could not be turned into tags; the document is then left as it
    // was and nothing is saved.
    const auto tags = QvTagsTransformer::reverseTransformedValue(document->context(), titles);
    if (!tags)
        return;
    setQvTags(*document, *tags);
    qvSaveAndHandleError(document->context());
    // The stored tags may differ from the typed ones (a title given twice).
    showTags();
}
