/*
 * Registers the inspector's field panels with the panel factory, each under a name the factory can
 * be asked for.
 */
#include "ui/inspector/field_panels.h"

#include "ui/inspector/debug_panel.h"
#include "ui/inspector/kind_panel.h"
#include "ui/inspector/notes_panel.h"
#include "ui/inspector/panel_factory.h"
#include "ui/inspector/record_panels.h"
#include "ui/inspector/reference_panel.h"
#include "ui/inspector/tags_panel.h"

namespace {

// Ties a name to a function that creates a Panel for a given library. Nothing is created here; the
// function captures nothing, so it depends only on the library passed to it later.
template <class Panel> void registerPanel(ZRInspectorPanelFactory& factory, const char* name)
{
    factory.registerPanel(
        QString::fromLatin1(name), [](ZRQuorvelLibrary* library) { return ZRViewController::create<Panel>(library); });
}

} // namespace

void zrRegisterInfoFieldPanels(ZRInspectorPanelFactory& factory)
{
    registerPanel<ZRInfoInOutDoc>(factory, "ZRInfoInOutDoc");
    registerPanel<ZRInfoReference>(factory, "ZRInfoReference");
    registerPanel<ZRInfoContact>(factory, "ZRInfoContact");
    registerPanel<ZRInfoCategory>(factory, "ZRInfoCategory");
    registerPanel<ZRInfoTags>(factory, "ZRInfoTags");
    registerPanel<ZRInfoNotes>(factory, "ZRInfoNotes");
    registerPanel<ZRInfoDebug>(factory, "ZRInfoDebug");
}
