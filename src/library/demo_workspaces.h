// Which demo libraries this machine generated. A demo package's "fake.json" asks the first opening to
// render PDFs; only the machine that generated the package does that, so two machines never both add the
// PDFs, and a "fake.json" that came from elsewhere does nothing.
//
// Threads: any thread (the desktop settings are reentrant).
#pragma once

#include <QString>

/// Notes the workspace of a demo package generated here.
void rememberDemoWorkspace(const QString& workspaceId);
/// Forgets it once its PDFs are queued.
void forgetDemoWorkspace(const QString& workspaceId);
/// True when this machine generated the demo package of that workspace.
bool isDemoWorkspaceGeneratedHere(const QString& workspaceId);
