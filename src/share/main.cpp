// The quorvel-share helper: "Open With" hands it files (or links); it asks for a note, copies the
// files into a fresh hand-off folder and hands the folder to Quorvel Space. Exit status: 0 handed
// over, 1 cancelled (nothing written), 2 failed or a file could not be read (the readable ones are
// still handed over).
#include "foundation/log.h"
#include "share/share_dialog.h"
#include "share/share_handoff.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

/// The window tests' answers (honoured only with QUORVEL_TEST_COMMANDS=1): a note to type, a
/// screenshot to keep, and the button to press.
struct TestAnswers {
    std::optional<QString> note;
    QString screenshot;
    QString press; // "post" or "cancel"
};

void answer(ShareDialog& dialog, const TestAnswers& answers)
{
    if (answers.note)
        dialog.setNote(*answers.note);
    if (!answers.screenshot.isEmpty()) {
        QDir().mkpath(QFileInfo(answers.screenshot).absolutePath());
        dialog.grab().save(answers.screenshot, "PNG");
    }
    if (answers.press == QLatin1String("post"))
        dialog.postButton()->click();
    else if (answers.press == QLatin1String("cancel"))
        dialog.cancelButton()->click();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-share"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvel-share"));
    // Its own log files: the running application's log is the application's to rotate.
    ZimLog::sharedObject().setLogFileName(QStringLiteral("quorvel-share"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Hands files to Quorvel Space with a note"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("items"), QStringLiteral("Files or links to hand over."), QStringLiteral("[items...]"));
    QCommandLineOption noteOption(QStringLiteral("test-note"), QStringLiteral("test"), QStringLiteral("note"));
    QCommandLineOption screenshotOption(
        QStringLiteral("test-screenshot"), QStringLiteral("test"), QStringLiteral("png"));
    QCommandLineOption pressOption(QStringLiteral("test-press"), QStringLiteral("test"), QStringLiteral("button"));
    for (QCommandLineOption* option : { &noteOption, &screenshotOption, &pressOption }) {
        option->setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(*option);
    }
    parser.process(app);

    const bool testing = qEnvironmentVariable("QUORVEL_TEST_COMMANDS") == QLatin1String("1");
    QList<ShareAttachment> attachments;
    QStringList names;
    for (const QString& argument : parser.positionalArguments()) {
        attachments.append(shareAttachmentForArgument(argument, QDir::currentPath()));
        names.append(attachments.last().suggestedName.value_or(attachments.last().url.toDisplayString()));
    }

    ShareDialog dialog(names);
    if (testing) {
        const TestAnswers answers { parser.isSet(noteOption) ? std::optional(parser.value(noteOption)) : std::nullopt,
            parser.value(screenshotOption), parser.value(pressOption) };
        QTimer::singleShot(0, &dialog, [&dialog, answers] { answer(dialog, answers); });
    }
    if (dialog.exec() != QDialog::Accepted)
        return 1;

    const QString helperFolder = QCoreApplication::applicationDirPath();
    const SharePostResult result = sharePost(
        attachments, dialog.note(), shareBaseFolder(), [&helperFolder](const QString& folder, QString* error) {
            const QString program
                = shareApplicationProgram(helperFolder, shareApplicationIdentifier(kShareHelperIdentifier.toString()));
            return shareStartApplication(program, folder, error);
        });
    if (result.status == SharePostResult::Status::handedOver && result.unreadable.isEmpty())
        return 0;
    QStringList unreadable;
    for (const QString& path : result.unreadable)
        unreadable.append(QDir::toNativeSeparators(path));
    QString message;
    if (result.status == SharePostResult::Status::handedOver)
        message = QStringLiteral("These files cannot be read and were not handed to Quorvel Space: %1")
                      .arg(unreadable.join(QStringLiteral(", ")));
    else if (!unreadable.isEmpty())
        message = QStringLiteral("Nothing was handed to Quorvel Space. These files cannot be read: %1")
                      .arg(unreadable.join(QStringLiteral(", ")));
    else
        message = QStringLiteral("The items could not be handed to Quorvel Space: %1").arg(result.error);
    if (testing)
        std::fprintf(stderr, "quorvel-share: %s\n", qPrintable(message));
    else
        QMessageBox::critical(nullptr, QStringLiteral("Quorvel Space"), message);
    return 2;
}
