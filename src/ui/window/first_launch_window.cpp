/*
 * Lays out a welcome column with four buttons beside a list of recent libraries, and turns clicks
 * into signals without opening anything itself. The constructor builds the widgets, connects them,
 * has them translated and starts with an empty list. Later calls to setRecentDocuments refill the
 * list, show or hide what depends on it and fit the window to the result.
 */
#include "ui/window/first_launch_window.h"

#include "ui/toolkit/buttons.h"
#include "ui/toolkit/icons.h"
#include "ui/toolkit/localize.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

ZRFirstLaunchWindow::ZRFirstLaunchWindow(QWidget* parent)
    : ZRWindow(parent)
{
    setObjectName(QStringLiteral("fleWindow"));
    setWindowTitle(QStringLiteral("Quorvel Space"));
    setWindowIcon(zrIcon(QStringLiteral("quorvel")));
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* columns = new QHBoxLayout(central);
    columns->setContentsMargins(28, 28, 28, 24);
    columns->setSpacing(28);

    // Left: who we are and what can be done.
    auto* left = new QVBoxLayout;
    left->setSpacing(10);
    auto* icon = new QLabel(central);
    icon->setObjectName(QStringLiteral("appIcon"));
    // The pixmap is requested with the window's device pixel ratio, so the 96 x 96 icon stays
    // sharp on a scaled screen.
    icon->setPixmap(zrIcon(QStringLiteral("quorvel")).pixmap(QSize(96, 96), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignHCenter);
    icon->setMinimumHeight(100);
    left->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Welcome to Quorvel Space"), central);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter);
    left->addWidget(title);
    auto* subtitle = new QLabel(central);
    subtitle->setObjectName(QStringLiteral("fle.subtitle"));
    subtitle->setWordWrap(true);
    subtitle->setAlignment(Qt::AlignHCenter);
    subtitle->setMinimumWidth(260);
    left->addWidget(subtitle);
    left->addSpacing(12);

    m_new = new ZRButton(QStringLiteral("New Library..."), central);
    m_new->setObjectName(QStringLiteral("newLibraryButton"));
    m_new->setIcon(zrIcon(QStringLiteral("document-new")));
    m_open = new ZRButton(QStringLiteral("Open Library..."), central);
    m_open->setObjectName(QStringLiteral("openLibraryButton"));
    m_open->setIcon(zrIcon(QStringLiteral("document-open")));
    m_openLast = new ZRButton(QStringLiteral("Open Last Library"), central);
    m_openLast->setObjectName(QStringLiteral("openLastLibraryButton"));
    m_demo = new ZRButton(QStringLiteral("Demo Library..."), central);
    m_demo->setObjectName(QStringLiteral("demoLibraryButton"));
    // The order in this list is the order of the buttons from top to bottom.
    for (QPushButton* button : { m_new, m_open, m_openLast, m_demo }) {
        button->setMinimumHeight(30);
        left->addWidget(button);
    }
    m_new->setDefault(true);
    left->addStretch();
    // Stretch 0 here against 1 for the recent list lets the list take the extra width when the
    // window grows.
    columns->addLayout(left, 0);

    // Right: the libraries opened before.
    m_recentBox = new QWidget(central);
    // Heading and list share one container, so a single setVisible call hides both and the layout
    // gives their space back.
    auto* right = new QVBoxLayout(m_recentBox);
    right->setContentsMargins(0, 0, 0, 0);
    auto* recentTitle = new QLabel(QStringLiteral("Recent Libraries"), m_recentBox);
    recentTitle->setObjectName(QStringLiteral("recentTitle"));
    QFont bold = recentTitle->font();
    bold.setBold(true);
    recentTitle->setFont(bold);
    right->addWidget(recentTitle);
    m_recent = new QListWidget(m_recentBox);
    m_recent->setObjectName(QStringLiteral("recentDocuments"));
    m_recent->setIconSize(QSize(24, 24));
    m_recent->setMinimumWidth(300);
    // The view may measure one item and reuse its size, which holds because the items have the
    // same two-line form.
    m_recent->setUniformItemSizes(true);
    right->addWidget(m_recent, 1);
    columns->addWidget(m_recentBox, 1);

    // The buttons are connected signal to signal: a click is passed on as the window's own signal,
    // and whoever listens to that does the work.
    connect(m_new, &QPushButton::clicked, this, &ZRFirstLaunchWindow::doCreateNewDocument);
    connect(m_open, &QPushButton::clicked, this, &ZRFirstLaunchWindow::doOpenDocument);
    connect(m_demo, &QPushButton::clicked, this, &ZRFirstLaunchWindow::doGenerateFakeData);
    connect(m_openLast, &QPushButton::clicked, this, &ZRFirstLaunchWindow::doOpenDefaultDocument);
    // Activation follows the desktop's habit of single or double click and also covers the Enter
    // key. The URL comes from the item's user data, since the visible text holds just the title
    // and path.
    connect(m_recent, &QListWidget::itemActivated, this,
        [this](QListWidgetItem* item) { Q_EMIT openRecentDocument(item->data(Qt::UserRole).toString()); });

    // This has to follow the building of the widgets, because translation can reach only those
    // that exist. Called from a constructor, it runs this class's version and not an override in a
    // subclass.
    awakeFromNib();
    // Starts in the state without recent libraries, so the list and the button for the last
    // library stay hidden until entries arrive.
    setRecentDocuments({});
}

void ZRFirstLaunchWindow::setRecentDocuments(const QList<QVariantMap>& documents)
{
    // Clearing deletes the old items, so pointers to them must not be kept across a call.
    m_recent->clear();
    const QIcon icon = zrIcon(QStringLiteral("folder"));
    for (const QVariantMap& entry : documents) {
        QString title = entry.value(QStringLiteral("title")).toString();
        const QString suffix = QStringLiteral(".quorvel");
        // The package suffix is dropped for display, so "Papers.quorvel" is listed as "Papers";
        // the path and the URL keep it.
        if (title.endsWith(suffix))
            title.chop(suffix.size());
        auto* item
            = new QListWidgetItem(icon, title + QLatin1Char('\n') + entry.value(QStringLiteral("path")).toString());
        item->setData(Qt::UserRole, entry.value(QStringLiteral("url")).toString());
        item->setToolTip(entry.value(QStringLiteral("path")).toString());
        m_recent->addItem(item);
    }
    m_openLast->setVisible(!documents.isEmpty());
    m_recentBox->setVisible(!documents.isEmpty());
    // Visibility is set first because hidden widgets do not count in the size hint. Each dimension
    // takes the larger of hint and minimum: a hint of 320 x 450 without recent libraries gives 380
    // x 450, the 0 leaving the height to the hint.
    if (documents.isEmpty())
        resize(sizeHint().expandedTo(QSize(380, 0)));
    else
        resize(sizeHint().expandedTo(QSize(700, 420)));
}
