// The kinds of file the importer takes, as type identifiers.
#pragma once

#include <QStringList>

/// PDF, any image, HTML, XML and mail messages (.eml, .emlx), in this order; a file is taken when
/// its type conforms to one of them. Thread-safe; the list is made once.
const QStringList& supportedUTFileTypes();
