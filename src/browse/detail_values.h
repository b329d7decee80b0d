// How an inspector field tells the document detail view which document value it edits: the detail
// view lights fields by it and switches value clicks to the tax while the tax field is active.
#pragma once

#include <QString>

/// The name of the widget property through which an inspector field says which document key path
/// it edits ("representedObject.tax"); the detail view reads it when the field becomes active.
inline constexpr const char* kZRObservedKeyPathProperty = "observedKeyPath";

/// The part of a key path after its last "."; "-" for an empty path.
QString zrLastKeyPathComponent(const QString& keyPath);
