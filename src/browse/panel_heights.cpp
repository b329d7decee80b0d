/*
 * Empty content still gives 77 points for tags and 85 for notes, since the 41-point minimum
 * applies before the frame is added.
 */
#include "browse/panel_heights.h"

#include <algorithm>
#include <cmath>

int zrTagsPanelHeight(std::optional<double> contentHeight)
{
    const double content = contentHeight ? *contentHeight + 2.0 : 2.0;
    return int(std::lround(std::max(content, 41.0) + 36.0));
}

int zrNotesPanelHeight(double usedHeight) { return int(std::lround(std::max(usedHeight + 8.0, 41.0) + 36.0 + 8.0)); }
