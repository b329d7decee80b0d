// PDF/A-2b (ISO 19005-2, level B) from the PDF bytes the engine writes: the archival file carries
// XMP metadata that matches its document info (with the PDF/A identification), an sRGB output
// intent that gives its device colours their meaning, and no encryption. What cannot be made
// archival without changing how a page looks is refused, not written: a font that the file does
// not carry, embedded files or scripts, CMYK images or transparency groups (an sRGB intent cannot
// describe them), annotations that would not print or have no appearance of their own, and files
// of a newer PDF version than 1.7.
//
// Threads: any thread; the function keeps no state.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

/// The PDF/A-2b form of `pdf`, whose Producer is `producer`, its Creator `creator` and both its
/// dates `moment`. Empty when the bytes are no PDF or cannot be made archival; `error` (may be
/// null) then says why.
QByteArray smartPDFAData(const QByteArray& pdf, const QString& producer, const QString& creator,
    const QDateTime& moment = QDateTime::currentDateTimeUtc(), QString* error = nullptr);

/// The ICC profile of sRGB IEC 61966-2.1 (version 2, display class) that the output intent embeds.
QByteArray smartSRGBProfile();
