// Registers the inspector panels of the document's kind, reference, contact, category, tags, notes
// and debug values with a panel factory.
#pragma once

class ZRInspectorPanelFactory;

/// Adds "ZRInfoInOutDoc", "ZRInfoReference", "ZRInfoContact", "ZRInfoCategory", "ZRInfoTags",
/// "ZRInfoNotes" and "ZRInfoDebug".
void zrRegisterInfoFieldPanels(ZRInspectorPanelFactory& factory);
