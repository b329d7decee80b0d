// The quorvel executable. Start-up proper (delegate chain, library opening) grows here.
#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel Space"));
    QApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quorvel Space: a library of financial documents"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);
    return 0;
}
