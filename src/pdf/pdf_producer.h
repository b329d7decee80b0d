// Naming the application as the producer of the PDFs it writes: Qt's PDF writer and the web
// engine put their own names there, so every written PDF gets the "PDFProducer" setting
// (smartPDFProducer) before it leaves. Any thread; each call works on its own document.
#pragma once

#include <QByteArray>
#include <QString>

class QPDF;

/// Sets the document information's producer of `pdf`; false after a logged failure.
bool smartSetPDFProducer(QPDF& pdf);
/// `pdf` rewritten with the producer set; the bytes as they were (logged) when they cannot be read.
QByteArray smartPDFWithProducer(const QByteArray& pdf);
/// The same for a PDF file, replaced atomically; false (the file unchanged) after a logged failure.
bool smartSetPDFProducerOfFile(const QString& path);
