/*
 * Renders the represented document's stored values as JSON text in a read-only box. Setting a
 * document shows it at once and installs an observer, which renders the whole text again when a
 * change touches one of the keys the text depends on.
 */
#include "ui/inspector/stored_values_view.h"

#include "browse/debug_info.h"
#include "ui/toolkit/document_variant.h"
#include "ui/toolkit/record_observer.h"
#include "ui/toolkit/view.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

ZRInfoDebug::ZRInfoDebug(ZRQuorvelLibrary* library, QObject* parent)
    : ZRViewController(library, parent)
{
}

ZRInfoDebug::~ZRInfoDebug()
{
    // The observer goes first, so clearing the object cannot call back into a dying panel. The
    // qualified call bypasses the override, which would install a new observer.
    disconnect(m_changes);
    ZRViewController::setRepresentedObject(QVariant());
}

QWidget* ZRInfoDebug::loadView()
{
    auto* view = new ZRView;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(8, 4, 8, 8);
    m_text = new QPlainTextEdit(view);
    m_text->setObjectName(QStringLiteral("debugTextView"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    m_text->setFont(font);
    layout->addWidget(m_text);
    view->setFixedHeight(320);
    showInfo();
    return view;
}

void ZRInfoDebug::setRepresentedObject(const QVariant& object)
{
    disconnect(m_changes);
    ZRViewController::setRepresentedObject(object);
    DocumentSchema* document = zrDocumentOf(representedObject());
    m_changes = zrObserveContext(this, document, [this, document](const ChangeSet& changes) {
        if (zrChangesTouch(changes, document, zrDebugInfoAffectingKeys()))
            showInfo();
    });
    showInfo();
}

QString ZRInfoDebug::info() const { return zrDebugInfo(zrDocumentOf(representedObject())); }

void ZRInfoDebug::showInfo()
{
    // The document may be set before the view exists; loadView() then fills the text itself.
    if (m_text)
        m_text->setPlainText(info());
}
