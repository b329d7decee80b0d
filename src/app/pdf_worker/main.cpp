// quorvel-pdf-worker: draws a page or reads the text of a PDF for the application's imports, in a
// process of its own that the application can kill (see pdf/pdf_worker.h).
#include "pdf/pdf_worker.h"

#include <QStringList>

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return zrPdfWorkerMain(arguments);
}
