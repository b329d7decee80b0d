/*
 * Checks the type table and the file helpers: tests and listings, copying, moving and removing,
 * temporary folders, and the bounds of the recursive listing. Every test but the table lookups
 * builds its own tree on disk, calls the helpers and compares paths, contents or file modes.
 * Failure shows as false, an empty optional or an empty handle. The listing tests at the end fix
 * what is left out: links leading outside, folders beyond the bounds, and names that are not
 * UTF-8.
 */
#include <gtest/gtest.h>

#include "zimkit/file.h"
#include "zimkit/zim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Creates missing parent folders too, so a test can lay out a tree by naming its files alone.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so comparing with empty content would not prove
// that the file exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(Zim, TypeTableLookups)
{
    struct Case {
        const char* uti;
        const char* mime;
        const char* extension;
    };
    const Case cases[] = {
        { "com.adobe.pdf", "application/pdf", "pdf" },
        { "public.jpeg", "image/jpeg", "jpeg" },
        { "public.png", "image/png", "png" },
        { "public.tiff", "image/tiff", "tiff" },
        { "public.xml", "application/xml", "xml" },
        { "public.html", "text/html", "html" },
        { "public.json", "application/json", "json" },
        { "com.apple.mail.email", "message/rfc822", "eml" },
        { "com.pkware.zip-archive", "application/zip", "zip" },
        { "com.forvane.quorvel.import", "application/x-quorvel-import", "quorvelimport" },
    };
    // Each row is read both from type to MIME and back, so a MIME type shared by two types must
    // lead to the one listed here.
    for (const Case& c : cases) {
        const QString uti = QString::fromLatin1(c.uti);
        EXPECT_EQ(Zim::mimeForUTI(uti), QString::fromLatin1(c.mime)) << c.uti;
        EXPECT_EQ(Zim::utiForMIME(QString::fromLatin1(c.mime)), uti) << c.uti;
        EXPECT_EQ(Zim::filenameExtensionForUTI(uti), QString::fromLatin1(c.extension)) << c.uti;
    }
    // The general data type has a MIME type but no extension of its own.
    EXPECT_EQ(Zim::mimeForUTI(QStringLiteral("public.data")), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(Zim::filenameExtensionForUTI(QStringLiteral("public.data")), std::nullopt);
    EXPECT_EQ(Zim::utiForMIME(QStringLiteral("image/pjpeg")), QStringLiteral("public.jpeg")) << "MIME alias";
    EXPECT_EQ(Zim::utiForMIME(QStringLiteral("application/x-unknown-thing")), std::nullopt);
    EXPECT_EQ(Zim::mimeForUTI(QStringLiteral("org.example.none")), std::nullopt);
    // The extension is matched whatever its case, and a plain path works as well as a file URL.
    EXPECT_EQ(Zim::mimeForURL(QStringLiteral("/x/Rechnung.PDF")), QStringLiteral("application/pdf"));
    EXPECT_EQ(Zim::mimeForURL(QStringLiteral("file:///x/a%20b.png")), QStringLiteral("image/png"));
    EXPECT_EQ(Zim::mimeForURL(QStringLiteral("/x/noextension")), std::nullopt);

    EXPECT_TRUE(Zim::conformsTo(QStringLiteral("public.jpeg"), QStringLiteral("public.image")));
    EXPECT_TRUE(Zim::conformsTo(QStringLiteral("com.adobe.pdf"), QStringLiteral("public.data")));
    EXPECT_TRUE(Zim::conformsTo(QStringLiteral("public.html"), QStringLiteral("public.text")));
    EXPECT_FALSE(Zim::conformsTo(QStringLiteral("com.adobe.pdf"), QStringLiteral("public.image")));
    // A package is a folder treated as one document; a plain folder type is not one.
    EXPECT_TRUE(Zim::isPackageType(QStringLiteral("de.vantrel.quorvel.library")));
    EXPECT_FALSE(Zim::isPackageType(QStringLiteral("public.folder")));
    EXPECT_EQ(Zim::utiForFilenameExtension(QStringLiteral("quorvelshare")),
        QStringLiteral("de.vantrel.quorvel.import-package"));
    EXPECT_TRUE(Zim::isPackageType(QStringLiteral("de.vantrel.quorvel.import-package")));
}

TEST(ZimFile, TestsListingsAndTypes)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    writeFile(root + "/a.pdf", "%PDF-1.4\n");
    writeFile(root + "/noext", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    writeFile(root + "/.hidden", "x");
    writeFile(root + "/sub/b.jpg", "x");
    writeFile(root + "/sub/.cache/c.txt", "x");
    writeFile(root + "/My.quorvel/info.json", "{}");

    EXPECT_TRUE(zrIsFile(root + "/a.pdf"));
    EXPECT_TRUE(zrIsFile(QUrl::fromLocalFile(root + "/a.pdf").toString()));
    EXPECT_FALSE(zrIsFile(root + "/sub"));
    EXPECT_TRUE(zrIsDir(root + "/sub"));
    EXPECT_FALSE(zrIsDir(root + "/missing"));
    // With a list of types, matching one of them is enough.
    EXPECT_TRUE(zrIsFile(root + "/a.pdf", { "public.image", "com.adobe.pdf" }));
    EXPECT_FALSE(zrIsFile(root + "/sub/b.jpg", { "com.adobe.pdf" }));
    EXPECT_EQ(zrFileUTI(root + "/noext"), QStringLiteral("com.adobe.pdf")) << "by content";
    EXPECT_EQ(zrFileUTI(root + "/sub"), QStringLiteral("public.folder"));
    EXPECT_TRUE(zrIsFilePackage(root + "/My.quorvel"));
    // The folder is a package, but not of the type asked for.
    EXPECT_FALSE(zrIsFilePackage(root + "/My.quorvel", { "de.vantrel.quorvel.library" }));
    EXPECT_FALSE(zrIsFilePackage(root + "/sub"));
    EXPECT_TRUE(zrIsInsideFilePackage(root + "/My.quorvel/info.json"));
    EXPECT_FALSE(zrIsInsideFilePackage(root + "/sub/b.jpg"));

    // Gives bare names including hidden ones, with capitals before small letters, hence My.quorvel
    // before a.pdf.
    EXPECT_EQ(zrListDir(root), QStringList({ ".hidden", "My.quorvel", "a.pdf", "noext", "sub" }));
    // Gives full paths. The package counts as one entry and is not entered; hidden files and
    // everything below hidden folders are left out.
    EXPECT_EQ(zrListAllVisibleFilesInSubFolders(root),
        QStringList({ root + "/My.quorvel", root + "/a.pdf", root + "/noext", root + "/sub/b.jpg" }));
    // A path that is no folder gives no list at all, which differs from the empty list of an empty
    // folder.
    EXPECT_EQ(zrListAllVisibleFilesInSubFolders(root + "/a.pdf"), std::nullopt);

    const QByteArray native = QFile::encodeName(root + "/a.pdf");
    // 13 is the length of the text without its closing zero. Some file systems refuse user
    // attributes, and then the check is skipped. Only the comma separates tags; the blank in "Bank
    // 2" belongs to the name.
    if (setxattr(native.constData(), "user.xdg.tags", "Steuer,Bank 2", 13, 0) == 0) {
        EXPECT_EQ(zrFileTagNames(root + "/a.pdf"), QStringList({ "Steuer", "Bank 2" }));
    }
    EXPECT_TRUE(zrFileTagNames(root + "/noext").isEmpty());
}

TEST(ZimFile, CopyMoveRemove)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    writeFile(root + "/from.txt", "new");
    writeFile(root + "/to.txt", "old");
    EXPECT_TRUE(zrForceCopy(root + "/from.txt", root + "/to.txt"));
    EXPECT_EQ(readFile(root + "/to.txt"), QByteArray("new"));
    writeFile(root + "/folder/x", "x");
    EXPECT_TRUE(zrForceCopy(root + "/from.txt", root + "/folder")) << "a folder in the way is replaced";
    EXPECT_EQ(readFile(root + "/folder"), QByteArray("new"));
    // The source is missing while the target exists, so the target must not be removed before the
    // copy has succeeded.
    EXPECT_FALSE(zrForceCopy(root + "/missing", root + "/to.txt"));
    EXPECT_EQ(readFile(root + "/to.txt"), QByteArray("new")) << "a failed copy keeps the target";
    EXPECT_EQ(zrListDir(root), QStringList({ "folder", "from.txt", "to.txt" })) << "no temporary left behind";

    EXPECT_EQ(zrMakeDirs(root + "/a/b/c"), root + "/a/b/c");
    // to.txt is a file, so no folder can be made below it.
    EXPECT_EQ(zrMakeDirs(root + "/to.txt/x"), std::nullopt);
    EXPECT_TRUE(zrMove(root + "/a", root + "/moved"));
    EXPECT_TRUE(zrIsDir(root + "/moved/b/c"));
    EXPECT_FALSE(zrRemoveFile(root + "/moved")) << "a folder is no file";
    EXPECT_TRUE(zrRemoveFolder(root + "/moved"));
    EXPECT_FALSE(zrIsDir(root + "/moved"));
    // The root and the home folder must be refused. These are real calls on real paths: with that
    // refusal taken out of zrRemoveFolder, running this test would set about deleting them.
    EXPECT_FALSE(zrRemoveFolder(QStringLiteral("/")));
    EXPECT_FALSE(zrRemoveFolder(QDir::homePath()));
    EXPECT_TRUE(zrRemoveFile(root + "/to.txt"));
    EXPECT_FALSE(zrRemoveFile(root + "/to.txt"));

    writeFile(root + "/Report.pdf", "x");
    writeFile(root + "/Report 2.pdf", "x");
    // Numbering starts at 2 and takes the first free name: Report.pdf and Report 2.pdf exist, so
    // the answer is Report 3.pdf. A free name comes back unchanged.
    EXPECT_EQ(zrUnusedFileName(root + "/Report.pdf"), root + "/Report 3.pdf");
    EXPECT_EQ(zrUnusedFileName(root + "/Free.pdf"), root + "/Free.pdf");

    // The file already holds "x"; opening it for new writing must drop that content.
    auto handle = fileHandleForNewFileWritingAtPath(root + "/Report.pdf");
    ASSERT_TRUE(handle);
    handle->write("fresh");
    handle->close();
    EXPECT_EQ(readFile(root + "/Report.pdf"), QByteArray("fresh"));
    // The parent folder is not created on the way.
    EXPECT_FALSE(fileHandleForNewFileWritingAtPath(root + "/none/x.pdf"));
}

TEST(ZimFile, PrivateTempFolder)
{
    const QString folder = zrPrivateTempFolder();
    ASSERT_TRUE(zrIsDir(folder));
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // Only the permission bits are compared: full access for the owner and none for group or
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The suffix may come with or without its dot. Only a name is handed out, no file is made, and
    // yet two calls must not give the same name.
    const QString a = zrPrivateTempFolderFileNameWithSuffix(QStringLiteral("pdf"));
    const QString b = zrPrivateTempFolderFileNameWithSuffix(QStringLiteral(".pdf"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(folder + "/") && a.endsWith(".pdf") && !a.endsWith("..pdf"));
    EXPECT_TRUE(b.endsWith(".pdf") && !b.endsWith("..pdf"));
    EXPECT_FALSE(QFileInfo::exists(a));

    const auto empty = zrNewEmptyTempFolder();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(zrListDir(*empty).isEmpty());
    EXPECT_NE(*empty, *zrNewEmptyTempFolder());

    // After this the old path is gone for good and the next request makes a folder with another
    // name, so a path must not be kept across this call.
    zrDestroyPrivateTempFolder();
    EXPECT_FALSE(zrIsDir(folder));
    const QString again = zrPrivateTempFolder();
    EXPECT_TRUE(zrIsDir(again));
    EXPECT_NE(again, folder);
    zrDestroyPrivateTempFolder();

    EXPECT_TRUE(zrIsDir(zrPrivateApplicationSupportFolder()));
    EXPECT_TRUE(zrPrivateApplicationSupportFolder().endsWith(QStringLiteral("/Quorvel")));
}

TEST(ZimFile, VisibleFileListingNeitherFollowsFolderLinksNorPassesItsBounds)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // With the root as level 0, one is level 1, two is level 2 and three is level 3; the depth
    // bounds below count this way.
    ASSERT_TRUE(QDir().mkpath(root + "/one/two/three"));
    writeFile(root + "/a.pdf", "x");
    writeFile(root + "/one/b.pdf", "x");
    writeFile(root + "/one/two/c.pdf", "x");
    writeFile(root + "/one/two/three/d.pdf", "x");
    // A link back to the top would otherwise be entered again and again.
    ASSERT_TRUE(QFile::link(root, root + "/one/loop"));
    ASSERT_TRUE(QFile::link(root + "/a.pdf", root + "/one/alias.pdf"));

    // The link to a file is listed under its own path, while the link to a folder is neither
    // listed nor entered.
    EXPECT_EQ(zrListAllVisibleFilesInSubFolders(root),
        QStringList({ root + "/a.pdf", root + "/one/alias.pdf", root + "/one/b.pdf", root + "/one/two/c.pdf",
            root + "/one/two/three/d.pdf" }));

    // A bound of -1 means no limit.
    struct Case {
        int maxFolderDepth;
        int maxCount;
        QStringList expected;
        bool truncated;
    };
    // The last row fits exactly: depth 3 and five files are all there is, so nothing is cut off
    // and truncated stays false. Depth 1 stops before two, and a count of 2 keeps the first two
    // paths in sorted order.
    const Case cases[] = {
        { 1, -1, { root + "/a.pdf", root + "/one/alias.pdf", root + "/one/b.pdf" }, true },
        { 0, -1, { root + "/a.pdf" }, true },
        { -1, 2, { root + "/a.pdf", root + "/one/alias.pdf" }, true },
        { 3, 5,
            { root + "/a.pdf", root + "/one/alias.pdf", root + "/one/b.pdf", root + "/one/two/c.pdf",
                root + "/one/two/three/d.pdf" },
            false },
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the listing has to set it in both
        // cases.
        bool truncated = !c.truncated;
        EXPECT_EQ(zrListAllVisibleFilesInSubFolders(root, { c.maxFolderDepth, c.maxCount }, &truncated), c.expected)
            << c.maxFolderDepth << " " << c.maxCount;
        EXPECT_EQ(truncated, c.truncated) << c.maxFolderDepth << " " << c.maxCount;
    }
}

TEST(ZimFile, ALinkIsListedOnlyWhenItLeadsToARegularFileInsideTheFolder)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString root = dir.path();
    writeFile(root + "/inside.pdf", "x");
    writeFile(outside.path() + "/secret.pdf", "x");
    ASSERT_TRUE(QDir().mkpath(root + "/sub"));
    // A file under /dev that is a regular file: shared memory, where the system has it.
    const QTemporaryDir shm(QStringLiteral("/dev/shm/quorvel-test-XXXXXX"));
    // Without usable shared memory the path stays empty, and the loops below skip that row.
    const QString deviceFile = shm.isValid() ? shm.filePath(QStringLiteral("file.pdf")) : QString();
    if (!deviceFile.isEmpty())
        writeFile(deviceFile, "x");
    struct Case {
        const char* name;
        QString target;
        bool listed;
    };
    // The relative target counts from the folder holding the link: ../inside.pdf seen from sub is
    // inside.pdf in the root. Targets outside are refused whether they are plain files, system
    // files or devices.
    const std::vector<Case> cases {
        { "to-inside.pdf", root + "/inside.pdf", true },
        { "relative-to-inside.pdf", QStringLiteral("../inside.pdf"), true },
        { "outside.pdf", outside.path() + "/secret.pdf", false },
        { "passwd.pdf", QStringLiteral("/etc/passwd"), false },
        { "environ.pdf", QStringLiteral("/proc/self/environ"), false },
        { "sysfs.pdf", QStringLiteral("/sys/kernel/address_bits"), false },
        { "null.pdf", QStringLiteral("/dev/null"), false },
        { "shm.pdf", deviceFile, false },
        { "dangling.pdf", root + "/missing.pdf", false },
        // A link inside that leads on to a link out.
        { "chain.pdf", root + "/sub/passwd.pdf", false },
    };
    // A link can be made before its target exists, so the order of the rows does not matter for
    // the chain.
    for (const Case& c : cases) {
        if (!c.target.isEmpty()) {
            ASSERT_TRUE(QFile::link(c.target, root + "/sub/" + c.name)) << c.name;
        }
    }

    // A listing that failed turns into an empty list, so the checks below report it instead of
    // reading an empty optional.
    const QStringList listed = zrListAllVisibleFilesInSubFolders(root).value_or(QStringList());
    for (const Case& c : cases) {
        if (c.target.isEmpty())
            continue;
        EXPECT_EQ(listed.contains(root + "/sub/" + c.name), c.listed) << c.name;
    }
    EXPECT_TRUE(listed.contains(root + "/inside.pdf"));

    // Reached through a linked path, the folder still keeps to itself.
    QTemporaryDir links;
    // Results keep the linked spelling of the folder, while link targets name the real one.
    // Deciding what is inside therefore has to compare resolved paths, or to-inside.pdf would be
    // lost.
    ASSERT_TRUE(QFile::link(root, links.filePath(QStringLiteral("library-inbox"))));
    const QString linked = links.filePath(QStringLiteral("library-inbox"));
    const QStringList throughLink = zrListAllVisibleFilesInSubFolders(linked).value_or(QStringList());
    EXPECT_TRUE(throughLink.contains(linked + "/sub/to-inside.pdf"));
    EXPECT_FALSE(throughLink.contains(linked + "/sub/passwd.pdf"));
}

TEST(ZimFile, NamesThatAreNotUtf8AreNamedInsteadOfListed)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    writeFile(root + "/a.pdf", "x");
    ASSERT_TRUE(QDir().mkpath(root + "/sub"));
    // Latin-1 names: 0xE4 and 0xFC alone are no UTF-8. A hidden one stays out like every hidden file.
    for (const QByteArray& name :
        { QByteArray("/Rechnung-\xE4.pdf"), QByteArray("/sub/B\xFCro.pdf"), QByteArray("/.\xE4-hidden.pdf") }) {
        // Opened with raw bytes, because a name passing through QString would be encoded as UTF-8
        // and could not hold a lone 0xE4.
        const int fd = ::open((QFile::encodeName(root) + name).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    QStringList unreadable;
    EXPECT_EQ(zrListAllVisibleFilesInSubFolders(root, {}, nullptr, &unreadable), QStringList { root + "/a.pdf" });
    // Bare names, with U+FFFD in place of each byte that could not be decoded. The hidden file is
    // not among them.
    EXPECT_EQ(unreadable, (QStringList { QStringLiteral("Rechnung-\uFFFD.pdf"), QStringLiteral("B\uFFFDro.pdf") }));
    EXPECT_TRUE(zrIsUndecodableName(root + QStringLiteral("/Rechnung-\uFFFD.pdf")));
    EXPECT_FALSE(zrIsUndecodableName(root + QStringLiteral("/Gone-\uFFFD.pdf"))) << "no such file at all";
    writeFile(root + QStringLiteral("/Real-\uFFFD.pdf"), "x");
    EXPECT_FALSE(zrIsUndecodableName(root + QStringLiteral("/Real-\uFFFD.pdf"))) << "U+FFFD written as UTF-8";
}
