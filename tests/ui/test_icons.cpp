// The icons the app asks for by name are drawn for this project and bundled: on a desktop without
// an icon theme every one of them shows, and they all come from the one set.
#include "sidebar_fixture.h"

#include "ui/sidebar/tree_model.h"
#include "ui/toolkit/icons.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>

namespace {

// Renders at one fixed size, so two icons can be compared as images. An icon that cannot be drawn
// gives a null image.
QImage drawn(const QIcon& icon) { return icon.pixmap(QSize(16, 16)).toImage(); }

TEST(BundledIcons, EveryIconTheCodeNamesIsBundled)
{
    // Finds names written as literals inside the call, also across a line break; a name built at
    // run time is not seen. The raw string needs its own delimiter because the pattern itself
    // contains a bracket followed by a quote.
    static const QRegularExpression named(QStringLiteral(R"re(\bzrIcon\(\s*QStringLiteral\("([^"]+)"\))re"));
    QStringList missing;
    int found = 0;
    QDirIterator it(
        QStringLiteral(QUORVEL_SOURCE_DIR), { QStringLiteral("*.cpp") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile source(it.next());
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        for (const QRegularExpressionMatch& match : named.globalMatch(QString::fromUtf8(source.readAll()))) {
            ++found;
            const QString file = QStringLiteral(":/icons/%1.svg").arg(match.captured(1));
            // A file that exists but cannot be drawn counts as missing too.
            if (!QFile::exists(file) || drawn(QIcon(file)).isNull())
                missing.append(match.captured(1));
        }
    }
    // Without this, a scan that matched nothing would leave the missing list empty and pass.
    EXPECT_GT(found, 10) << "the scan finds the code's icons";
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u' ').toStdString();
}

class SidebarIconsTest : public SidebarActionsFixture { };

// Without a theme, and with only the bare "hicolor" set, every row shows the bundled drawing.
TEST_F(SidebarIconsTest, EveryRowShowsTheBundledIconWithoutADesktopTheme)
{
    ContactSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("con1"), QStringLiteral("Hardware Store"));
    CategorySchema::qvCreateRecordWithMoc(moc(), QStringLiteral("cat1"), QStringLiteral("Office"));
    TagSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("tag1"), QStringLiteral("Tax 2024"));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    show();
    ASSERT_TRUE(shows(QStringLiteral("tag1")));
    const QString theme = QIcon::themeName();
    // The theme name is shared by the whole process. The guard puts it back on every way out, a
    // failed ASSERT included.
    const auto restore = qScopeGuard([theme] { QIcon::setThemeName(theme); });
    for (const QString& name : { QString(), QStringLiteral("hicolor") }) {
        QIcon::setThemeName(name);
        ZRTreeModel* model = tree()->model();
        int rows = 0;
        // A std::function, because the lambda calls itself. A failed ASSERT in it leaves only the
        // current level, and the levels above carry on.
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                walk(index);
                // The model hands its nodes out as void pointers, hence the cast. Rows without a
                // node and source groups are not compared.
                auto* node = static_cast<ZRTreeObject*>(index.data(ZRTreeModel::NodeRole).value<void*>());
                if (!node || node->isSourceGroup())
                    continue;
                ++rows;
                const QString bundled = QStringLiteral(":/icons/%1.svg").arg(zrSidebarIconName(node->imageName()));
                const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
                ASSERT_TRUE(QFile::exists(bundled)) << node->uid().toStdString();
                EXPECT_EQ(drawn(icon), drawn(QIcon(bundled))) << node->uid().toStdString();
            }
        };
        walk(QModelIndex());
        // Counted afresh for each theme, so an empty tree cannot pass for either.
        EXPECT_GT(rows, 10) << name.toStdString();
    }
}

} // namespace
