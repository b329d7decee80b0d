// A TrueType font of two empty glyphs (.notdef and one blank of half an em), embedded under the
// invisible text layer: the text is never painted, so no glyph needs an outline, and one font then
// serves every script, since each character's meaning comes from the ToUnicode map.
#pragma once

#include <QByteArray>

/// Units per em of the font; the blank glyph advances half of it.
inline constexpr int glyphlessUnitsPerEm = 1000;
inline constexpr int glyphlessAdvance = 500;
/// Ascender and descender (font units): together one em, so text at size h spans h.
inline constexpr int glyphlessAscent = 800;
inline constexpr int glyphlessDescent = -200;

/// The font file's bytes (built once; the same bytes on every call).
const QByteArray& glyphlessFontData();
