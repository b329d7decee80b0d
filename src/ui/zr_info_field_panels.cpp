/*
 * Fills the inspector's panel factory, pairing each panel's text name with a callback that creates
 * the panel for a given library.
 */
#include "ui/zr_info_field_panels.h"

#include "ui/zr_info_debug.h"
#include "ui/zr_info_in_out_doc.h"
#include "ui/zr_info_notes.h"
#include "ui/zr_info_panel_factory.h"
#include "ui/zr_info_record_panels.h"
#include "ui/zr_info_reference.h"
#include "ui/zr_info_tags.h"

namespace {

template <class Panel> void registerPanel(ZRInspectorPanelFactory& factory, const char* name)
{
    // The lambda captures nothing: the template argument fixes the panel type and the library
    // arrives as the call's argument, so registering needs no open library.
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
