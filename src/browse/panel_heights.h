// The heights of the inspector panels that grow with their content. Points.
#pragma once

#include <optional>

/// The tags panel's height for a token field whose tokens need `contentHeight` (none: the field
/// cannot tell): that height plus 2, at least 41, plus 36 around it.
int zrTagsPanelHeight(std::optional<double> contentHeight);
/// The notes panel's height for a text whose laid-out height is `usedHeight`: that height plus 8,
/// at least 41, plus 44 around it.
int zrNotesPanelHeight(double usedHeight);
