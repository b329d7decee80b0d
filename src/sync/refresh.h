// The notices that refresh the library window after a change of its store: which key paths of
// which entities touch the tree, the views, the badges, the PDF view, the document count and the
// list's cells. Private to the sync layer.
#pragma once

#include "store/object_id.h"
#include "sync/engine.h"

#include <QList>
#include <QSet>
#include <QString>

/// The notices one change set calls for, gathered key path by key path and posted once.
struct SyncEngine::Refresh {
    bool tree = false;
    bool view = false;
    bool badge = false;
    bool documentCount = false;
    bool pdfView = false;
    QList<ObjectId> tableCells;
    QSet<ObjectId> cellSet;

    /// Notes what a change of `path` ("Entity.attribute") of the record `id` calls for.
    void keyPath(const QString& path, const ObjectId& id);
    /// Posts the notices on the default centre, each once. Main thread.
    void post() const;
};
