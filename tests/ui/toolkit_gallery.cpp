// A window of the toolkit's controls for looking at them on a real display: flat buttons off, on
// and with an alternate icon, the text fields, a tinted confirm button and a list with a selected
// row. With --screenshot PATH it saves the window as PNG once it is shown and quits.
#include "ui/toolkit/buttons.h"
#include "ui/toolkit/flat_button.h"
#include "ui/toolkit/icons.h"
#include "ui/toolkit/image_view.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/text_field.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Goes through a pixmap, so the application object must exist already. QIcon may give a smaller
// picture than asked for, and an icon without a picture gives a null image.
QImage iconImage(const QString& name, int side) { return zrIcon(name).pixmap(QSize(side, side)).toImage(); }

// The button has no parent yet; adding it to a layout hands it over to the group box. A button
// with an alternate icon also gets a glow, so both can be looked at together.
FlatButton* flatButton(const QString& title, bool on, bool alternate, bool enabled = true)
{
    auto* button = new FlatButton;
    button->setFixedSize(150, 36);
    button->setTitle(title);
    button->setImage(iconImage(QStringLiteral("list-add"), 16));
    if (alternate)
        button->setAlternateImage(iconImage(QStringLiteral("edit-find"), 16));
    button->setImagePosition(FlatButtonImagePosition::ImageLeft);
    button->setIBValue(QStringLiteral("momentary"), false);
    // With durations of 0 no colour change is under way when an early screenshot is taken.
    button->setIBValue(QStringLiteral("onAnimationDuration"), 0);
    button->setIBValue(QStringLiteral("offAnimationDuration"), 0);
    // The colours come in pairs: the active ones are for a button that is on, the others for one
    // that is off.
    button->setIBValue(QStringLiteral("borderColor"), QStringLiteral("#8e8e93"));
    button->setIBValue(QStringLiteral("activeBorderColor"), QStringLiteral("#0a60d0"));
    button->setIBValue(QStringLiteral("activeButtonColor"), QStringLiteral("#3478f6"));
    button->setIBValue(QStringLiteral("activeIconColor"), QStringLiteral("#ffffff"));
    button->setIBValue(QStringLiteral("activeTextColor"), QStringLiteral("#ffffff"));
    button->setIBValue(QStringLiteral("iconColor"), QStringLiteral("#3478f6"));
    button->setIBValue(QStringLiteral("textColor"), QStringLiteral("#1c1c1e"));
    if (alternate) {
        button->setIBValue(QStringLiteral("glowRadius"), 6);
        button->setIBValue(QStringLiteral("glowOpacity"), 0.9);
    }
    // The state comes last, once the images and the colours for both states are set.
    button->setOn(on);
    button->setEnabled(enabled);
    return button;
}

// The caller owns the returned window. Everything else is created without a parent or inside its
// group box and becomes part of the window through the layouts, so deleting the window frees it
// all.
QWidget* buildGallery()
{
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("toolkitGallery"));
    window->setWindowTitle(QStringLiteral("Toolkit gallery"));
    auto* layout = new QVBoxLayout(window);

    auto* buttons = new QGroupBox(QStringLiteral("Flat buttons"));
    auto* grid = new QGridLayout(buttons);
    grid->addWidget(flatButton(QStringLiteral("Off"), false, false), 0, 0);
    grid->addWidget(flatButton(QStringLiteral("On"), true, false), 0, 1);
    // The three flags are off, no alternate icon and not enabled. Only this button passes the last
    // one, which is true by default.
    grid->addWidget(flatButton(QStringLiteral("Disabled"), false, false, false), 0, 2);
    grid->addWidget(flatButton(QStringLiteral("Alternate off"), false, true), 1, 0);
    grid->addWidget(flatButton(QStringLiteral("Alternate on"), true, true), 1, 1);
    layout->addWidget(buttons);

    auto* fields = new QGroupBox(QStringLiteral("Fields"));
    auto* form = new QFormLayout(fields);
    auto* field = new ZRTextField;
    field->setText(QStringLiteral("03.04.26"));
    form->addRow(QStringLiteral("Text field"), field);
    auto* editor = new ZRTextEditorField;
    editor->setPlainText(QStringLiteral("First line of the notes\nSecond line"));
    editor->setFixedHeight(54);
    form->addRow(QStringLiteral("Editor field"), editor);
    auto* textView = new ZRTextView;
    textView->setPlainText(QStringLiteral("A text view in the system font; Tab leaves it."));
    textView->setFixedHeight(54);
    form->addRow(QStringLiteral("Text view"), textView);
    auto* confirm = new ZRConfirmTintButton(QStringLiteral("Confirm"));
    confirm->setIcon(zrIcon(QStringLiteral("document-send")));
    form->addRow(QStringLiteral("Tinted button"), confirm);
    layout->addWidget(fields);

    auto* lists = new QGroupBox(QStringLiteral("Rows"));
    auto* row = new QHBoxLayout(lists);
    auto* list = new QListWidget;
    // setItemDelegate does not take ownership, so the list is given as the parent to have the
    // delegate deleted with it.
    list->setItemDelegate(new ZRImageItemDelegate(list));
    list->setIconSize(QSize(16, 16));
    // Each name serves as both icon name and row text, which shows at once which icon is absent if
    // a row has none.
    for (const char* name : { "folder", "document-open", "document-new", "edit-find" })
        list->addItem(new QListWidgetItem(zrIcon(QString::fromLatin1(name)), QString::fromLatin1(name)));
    // Rows count from 0, so document-open is the selected one.
    list->setCurrentRow(1);
    list->setFixedHeight(110);
    row->addWidget(list);
    auto* image = new ZRImageView;
    image->setImage(iconImage(QStringLiteral("quorvel"), 64), QStringLiteral("quorvel"));
    image->setFixedSize(96, 96);
    row->addWidget(image);
    layout->addWidget(lists);
    // Runs after the whole tree is built, so that no widget is added behind its back.
    zrLocalize(window);
    return window;
}

} // namespace

// Without a screenshot path the window stays open until the user closes it. With one, the exit
// status tells whether the image was saved: 0 if it was, otherwise 1.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Comes before buildGallery, which localizes the window as its last step.
    zrLoadStringTable();
    QString screenshot;
    const QStringList arguments = QApplication::arguments();
    // indexOf gives -1 when the option is absent. An option at the very end, with no path after
    // it, counts as absent too and the window simply opens.
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--screenshot")); at >= 0 && at + 1 < arguments.size())
        screenshot = arguments.at(at + 1);
    QWidget* window = buildGallery();
    window->show();
    if (screenshot.isEmpty())
        return QApplication::exec();
    // Saved once the event loop runs: grabbing paints the window itself.
    int status = 1;
    // The lambda uses local variables by reference, which is sound because exec() below runs
    // within their scope. With window as context object, the call is dropped if the window is
    // destroyed first.
    QTimer::singleShot(0, window, [&] {
        // Saving does not create directories, so they are made first; absolutePath lets a relative
        // path work too. The image format follows from the file suffix, so the path should end in
        // .png.
        QDir().mkpath(QFileInfo(screenshot).absolutePath());
        status = window->grab().save(screenshot) ? 0 : 1;
        QApplication::quit();
    });
    QApplication::exec();
    // Widgets must be gone before the QApplication is destroyed at the end of main.
    delete window;
    return status;
}
