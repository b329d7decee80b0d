// An open library in a temporary package for the export tests, with helpers that add documents,
// contacts, categories and stored PDFs, and small PDFs drawn here (page sizes and one word per page).
#pragma once

#include "event_wait.h"
#include "foundation/constants.h"
#include "library/library_fixture.h"
#include "model/context_helpers.h"
#include "model/document_assets.h"
#include "model/schema.h"
#include "model/settings_schema.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSizeF>

#include <gtest/gtest.h>

/// A PDF with one page per size, page i showing the word `<prefix><i>` (from 1) near its top left.
inline QByteArray drawnPdf(const QList<QSizeF>& pageSizes, const QString& prefix = QStringLiteral("page"))
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        QPainter painter;
        for (int index = 0; index < pageSizes.size(); ++index) {
            const QPageLayout layout(
                QPageSize(pageSizes[index], QPageSize::Point), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
            if (index == 0) {
                writer.setPageLayout(layout);
                painter.begin(&writer);
            } else {
                writer.setPageLayout(layout);
                writer.newPage();
            }
            painter.drawText(QPointF(20, 40), prefix + QString::number(index + 1));
        }
        painter.end();
    }
    return buffer.data();
}

inline QList<QSizeF> a4Pages(int count) { return QList<QSizeF>(count, QSizeF(595, 842)); }

/// An open library whose records the test makes.
struct ExportLibrary {
    ExportLibrary() { EXPECT_EQ(library.read(package.path, qvLibraryPackageType()), std::nullopt); }

    ObjectContext* moc() const { return library.moc(); }
    /// A receipt with the title (and reference) given.
    DocumentSchema* document(const QString& title, const QString& reference = QString())
    {
        DocumentSchema* made = DocumentSchema::qvCreateRecordWithMoc(moc());
        made->setTitle(title);
        if (!reference.isNull())
            made->setName(reference);
        return made;
    }
    DocumentSchema* documentWithPdf(const QString& title, const QByteArray& pdf)
    {
        DocumentSchema* made = document(title);
        qvAssetSetObjCWithData(*made, pdf, title + QStringLiteral(".pdf"), QStringLiteral("application/pdf"));
        // The store writes the file behind the call; the exports read it.
        const std::optional<QString> file = qvAssetFileUrl(*made);
        EXPECT_TRUE(file && waitUntil([&] { return QFileInfo(*file).size() == pdf.size(); })) << title.toStdString();
        return made;
    }
    QString contact(const QString& title)
    {
        return ContactSchema::qvCreateRecordWithMoc(moc(), QString(), title)->uid();
    }
    QString category(const QString& title)
    {
        return CategorySchema::qvCreateRecordWithMoc(moc(), QString(), title)->uid();
    }
    SettingsSchema* shared() { return library.settingsShare(); }

    TestPackage package;
    ZRQuorvelLibrary library;
};

/// Runs a tool and answers its standard output; fails the test when it does not end or fails.
inline QByteArray toolOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << " " << arguments.join(u' ').toStdString() << "\n"
                                     << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}
