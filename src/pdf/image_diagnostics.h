// A developer's look at one image: its size, its pixels and resolution, and how large each
// encoding of it would be, written to the log at info level. Nothing in the application calls it.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

/// A byte count as a file size in decimal units ("Zero KB", "1 byte", "120 KB", "1.2 MB",
/// "1.23 GB"); none counts as 0.
QString byteCountString(std::optional<std::int64_t> count);

/// Logs the image's size in points, the PNG and JPEG (at `quality`, 0 to 1) sizes and, for a
/// non-null image, its pixels and resolution, between blank lines. With no image nothing is logged.
void dumpImageInfo(const std::optional<QImage>& image, double quality);
