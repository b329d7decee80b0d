// Reading the still-encoded bytes that image extraction hands over (JPEG or JPEG 2000) into an
// image, in place of a platform decoder that reads both: Qt reads JPEG, openjp2 JPEG 2000.
// The bytes come from an untrusted file: images over 100 megapixels are refused before decoding.
//
// Threads: any thread; no shared state.
#pragma once

#include <QByteArray>
#include <QImage>

/// The image of JPEG or JPEG 2000 bytes (a code stream or a JP2 file); a null image when the
/// bytes cannot be read or the image is too large.
QImage readEncodedImage(const QByteArray& bytes);
