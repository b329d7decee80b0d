// For readers that take a path: the input goes into a file of a temporary folder first (under
// $TMPDIR, which scripts/fuzz.sh points into the build folder).
#pragma once

#include "fuzz_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

/// The folder the targets write into; made on first use, removed when the run ends normally.
inline const QTemporaryDir& fuzzFolder()
{
    static const QTemporaryDir folder;
    FUZZ_CHECK(folder.isValid());
    return folder;
}

/// Writes the input to `name` in the fuzz folder and answers its path.
inline QString fuzzWriteInput(const QString& name, const uint8_t* data, size_t size)
{
    const QString path = fuzzFolder().filePath(name);
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    return path;
}
