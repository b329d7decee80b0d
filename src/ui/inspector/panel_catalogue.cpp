/*
 * Fills a panel factory with inspector panels, pairing each name with a maker for one panel class.
 */
#include "ui/inspector/panel_catalogue.h"

#include "ui/inspector/info_in_out.h"
#include "ui/inspector/info_notes.h"
#include "ui/inspector/info_records.h"
#include "ui/inspector/info_reference.h"
#include "ui/inspector/info_tags.h"
#include "ui/inspector/panel_factory.h"
#include "ui/inspector/stored_values_view.h"

namespace {

// Registering builds no panel: the lambda captures nothing and creates one whenever the factory
// runs it, for the library passed then. The name is separate text, so renaming a class does not
// change the name to ask for.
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
