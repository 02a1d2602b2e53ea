/*
 * Builds the main window's panels and the small widgets they are made of: a title bar that drags
 * the window, a menu bar of flat buttons with a Save As corner and an upload progress area, a
 * start screen with a list of recent projects, and a status line with F-key links and a USB
 * indicator. Each panel takes its fixed rectangle from MainLayout, creates its controls and keeps
 * pointers to them. Event filters keep the Save As corner on the save button and swap the edit
 * buttons for the progress panel during an upload. The recent list is built only when it is
 * wanted. It is rebuilt when the window becomes active and a listed file has appeared or gone. Key
 * labels draw their own text, and a factory presents them to assistive technology as links.
 */
#include "app/unMainPanels.h"

#include "app/unMainLayout.h"
#include "ui/unArt.h"
#include "ui/unChrome.h"
#include "ui/unLook.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QFontMetrics>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QApplication>

namespace {

// The Save As corner and the recent list's rows.
constexpr QSize SaveAsSize{16, 16};
constexpr QSize SaveAsIcon{14, 14};
// Each recent row is 28 px high: that is the open button's height and the remove button's square
// side. The file name is capped at 230 px, so the folder label keeps the rest of the row.
constexpr int RecentRowHeight = 28;
constexpr int RecentNameWidth = 230;

// Builds a flat, auto-raised tool button with the given look. An empty icon path skips the icon
// but still sets the icon size. The status line's indicator uses that size for the two-state icon
// it is given afterwards.
QToolButton *MakeToolButton(QWidget *AParent, const QString &AName, const QString &AIcon, QSize AIconSize,
                            const TFlatLook &ALook)
{
    auto *button = new TFlatButton(AParent, ALook);
    button->setObjectName(AName);
    if (!AIcon.isEmpty())
        button->setIcon(TArt::Icon(AIcon, AIconSize));
    button->setIconSize(AIconSize);
    // Reachable with Tab, as with the mouse; a click does not take the keyboard from the
    // window's commands.
    button->setFocusPolicy(Qt::TabFocus);
    button->setAutoRaise(true);
    return button;
}

// The picture is rendered at ASize and centred in its label.
QLabel *MakePicture(QWidget *AParent, const QString &AName, const QString &APath, QSize ASize)
{
    auto *label = new QLabel(AParent);
    label->setObjectName(AName);
    label->setPixmap(TArt::Pixmap(APath, ASize));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

QString TElidingLabel::ShownText() const
{
    // When the text is wider than the contents rectangle, its middle gives way to an ellipsis, so
    // both the start and the end of a name or path stay readable. text() still holds the whole
    // string; only the drawn copy is shortened.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize TElidingLabel::minimumSizeHint() const
{
    // However long the name, the title bar's buttons keep their room.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void TElidingLabel::paintEvent(QPaintEvent *)
{
    // Draws the shortened text as a single line, in the label's own alignment and palette.
    // QLabel's own painting is skipped, so the full text never reaches the screen and never wraps.
    QPainter painter(this);
    const QString shown = ShownText();
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(),
                          shown, foregroundRole());
}

TTitleBar::TTitleBar(QWidget *AParent) : QFrame(AParent)
{
    setObjectName(QStringLiteral("TitlePanel"));
    // The bar fills the 404 x 24 rectangle at the window's top. One row holds the icon, the title,
    // the project name and three 30 x 22 buttons.
    setGeometry(MainLayout::TitleBar);
    Chrome::SetTextColour(this, Chrome::Text);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 2, 0);
    row->setSpacing(6);
    TitleIcon = new QLabel(this);
    TitleIcon->setObjectName(QStringLiteral("TitleIcon"));
    TitleIcon->setPixmap(TArt::Pixmap(QStringLiteral(":/icons/vocora.svg"), MainLayout::TitleIcon));
    TitleLabel = new QLabel(QStringLiteral("Vocora"), this);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    ProjectNameLabel = new TElidingLabel(this);
    ProjectNameLabel->setObjectName(QStringLiteral("ProjectNameLabel"));
    Chrome::SetTextLook(TitleLabel, 13, true, Chrome::Text);
    Chrome::SetTextColour(ProjectNameLabel, Chrome::DimText);
    // These six pixels add to the row's spacing of six, putting twelve pixels between the title
    // and the project name.
    ProjectNameLabel->setContentsMargins(6, 0, 0, 0);
    // The texts let the drag through to the bar.
    for (auto *label : {TitleIcon, TitleLabel, ProjectNameLabel})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QSize icon = MainLayout::TitleButtonIcon;
    const TFlatLook look = TFlatLook::TitleButton();
    HelpButton = MakeToolButton(this, QStringLiteral("HelpButton"), QStringLiteral(":/icons/help.svg"), icon, look);
    MinimizeButton1 =
        MakeToolButton(this, QStringLiteral("MinimizeButton1"), QStringLiteral(":/icons/minimize.svg"), icon, look);
    CloseButton = MakeToolButton(this, QStringLiteral("CloseButton"), QStringLiteral(":/icons/close.svg"), icon, look);
    for (auto *b : {HelpButton, MinimizeButton1, CloseButton})
        b->setFixedSize(MainLayout::TitleButton);
    // Icons only: a screen reader needs their words.
    HelpButton->setAccessibleName(QStringLiteral("Help"));
    MinimizeButton1->setAccessibleName(QStringLiteral("Minimize"));
    CloseButton->setAccessibleName(QStringLiteral("Close"));
    row->addWidget(TitleIcon);
    row->addWidget(TitleLabel);
    // Stretch 1 gives the name every pixel the other widgets leave. Its zero minimum width lets it
    // shrink to nothing before the buttons are pushed.
    row->addWidget(ProjectNameLabel, 1);
    row->addWidget(HelpButton);
    row->addWidget(MinimizeButton1);
    row->addWidget(CloseButton);
}

void TTitleBar::paintEvent(QPaintEvent *)
{
    Chrome::PaintPanel(this, Chrome::BarBackground, Chrome::BarEdge, Qt::BottomEdge);
}

void TTitleBar::mousePressEvent(QMouseEvent *AEvent)
{
    QWidget *form = window();
    // Only a left press on a normal window starts a drag. A minimized or maximized window, or any
    // other mouse button, gets the frame's default handling.
    if (AEvent->button() != Qt::LeftButton || (form->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
        return QFrame::mousePressEvent(AEvent);
    // The window manager moves the window where it can; otherwise we follow the mouse.
    FManualDrag = !(form->windowHandle() && form->windowHandle()->startSystemMove());
    // The offset from the press point to the frame's top-left corner is kept either way, but
    // mouseMoveEvent uses it only in a manual drag. Example: a press at (500, 210) with the frame
    // at (480, 200) gives (20, 10); a move to (600, 300) then puts the window at (580, 290).
    FDragOffset = AEvent->globalPosition().toPoint() - form->frameGeometry().topLeft();
    AEvent->accept();
}

void TTitleBar::mouseMoveEvent(QMouseEvent *AEvent)
{
    // During a system move the window manager owns the mouse. Moves matter here only when
    // startSystemMove was unavailable or refused and the left button is still down.
    if (FManualDrag && (AEvent->buttons() & Qt::LeftButton)) {
        window()->move(AEvent->globalPosition().toPoint() - FDragOffset);
        AEvent->accept();
        return;
    }
    QFrame::mouseMoveEvent(AEvent);
}

void TTitleBar::mouseReleaseEvent(QMouseEvent *AEvent)
{
    // Ends any manual drag on every release, so the next move without a fresh press does nothing.
    FManualDrag = false;
    QFrame::mouseReleaseEvent(AEvent);
}

TMenuPanel::TMenuPanel(QWidget *AParent) : QFrame(AParent)
{
    setObjectName(QStringLiteral("MenuPanel"));
    // The 404 x 60 bar sits right under the title bar. Its margins of 8 and 6 leave 48 px of
    // height, the buttons' fixed height, and the buttons stand 2 px apart.
    setGeometry(MainLayout::MenuPanel);
    Chrome::SetTextColour(this, Chrome::Text);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(MainLayout::MenuSpacing);
    const QSize icon = MainLayout::MenuButtonIcon;
    const TFlatLook look = TFlatLook::MenuButton();
    // Builds the main and edit buttons with the menu look. Only the icon size differs: 28 px for
    // the five main buttons, 22 px for the five edit buttons.
    const auto make = [this, &look](const char *AName, const char *AIcon, QSize ASize) {
        return MakeToolButton(this, QLatin1String(AName), QLatin1String(AIcon), ASize, look);
    };
    NewProjectButton = make("NewProjectButton", ":/icons/new.svg", icon);
    SaveProjectButton = make("SaveProjectButton", ":/icons/save.svg", icon);
    OpenProjectButton = make("OpenProjectButton", ":/icons/open.svg", icon);
    UploadProjectButton = make("UploadProjectButton", ":/icons/upload.svg", icon);
    OpenSettingsButton = make("OpenSettingsButton", ":/icons/settings.svg", icon);
    for (auto *b : {NewProjectButton, SaveProjectButton, OpenProjectButton, UploadProjectButton, OpenSettingsButton})
        b->setFixedSize(MainLayout::MenuButton);
    // The Save As corner is not in the row; it floats over the save button. The filter installed
    // on the save button places it again whenever that button moves or resizes.
    SaveAsButton = MakeToolButton(this, QStringLiteral("SaveAsButton"), QStringLiteral(":/icons/save-as.svg"),
                                  SaveAsIcon, TFlatLook::Corner());
    SaveAsButton->setFixedSize(SaveAsSize);
    SaveProjectButton->installEventFilter(this);
    // The progress panel stands in the row but starts hidden. Its own filter turns its Show and
    // Hide events into hiding and showing the edit buttons.
    ProgressPanel = new QFrame(this);
    ProgressPanel->setObjectName(QStringLiteral("ProgressPanel"));
    auto *progress = new QVBoxLayout(ProgressPanel);
    progress->setContentsMargins(4, 0, 4, 0);
    progress->setSpacing(4);
    progress->addStretch(1);
    UploadingLabel = new QLabel(ProgressPanel);
    UploadingLabel->setObjectName(QStringLiteral("UploadingLabel"));
    UploadingLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The small print of the status line: "Uploading (100)%" must fit between the buttons.
    QFont small;
    small.setPixelSize(11); // only the size: the family still comes from the program's look
    UploadingLabel->setFont(small);
    progress->addWidget(UploadingLabel);
    ProgressBar = new TBarProgress(ProgressPanel);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // A plain 0 to 100 percent range with no text on the 8 px bar; the label above it carries the
    // words.
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(8);
    progress->addWidget(ProgressBar);
    progress->addStretch(1);
    ProgressPanel->hide();
    ProgressPanel->installEventFilter(this);
    const QSize editIcon = MainLayout::EditButtonIcon;
    UndoButton = make("UndoButton", ":/icons/undo.svg", editIcon);
    RedoButton = make("RedoButton", ":/icons/redo.svg", editIcon);
    ImportButton = make("ImportButton", ":/icons/import.svg", editIcon);
    TestButton = make("TestButton", ":/icons/test.svg", editIcon);
    CheckButton = make("CheckButton", ":/icons/similar.svg", editIcon);
    CheckButton->setAccessibleName(QStringLiteral("Check commands"));
    for (auto *b : {UndoButton, RedoButton, ImportButton, TestButton, CheckButton})
        b->setFixedSize(MainLayout::EditButton);
    row->addWidget(NewProjectButton);
    row->addWidget(SaveProjectButton);
    row->addWidget(OpenProjectButton);
    row->addWidget(UploadProjectButton);
    row->addWidget(UndoButton);
    row->addWidget(RedoButton);
    row->addWidget(ImportButton);
    row->addWidget(TestButton);
    row->addWidget(CheckButton);
    // While shown, the progress panel's stretch of 1 takes the free width. While it is hidden, the
    // stretch item takes it. Either way the settings button stays at the right end.
    row->addWidget(ProgressPanel, 1);
    row->addStretch(0);
    row->addWidget(OpenSettingsButton);
    // Tab goes left to right, as the buttons stand.
    const QList<QWidget *> order{NewProjectButton, SaveProjectButton, SaveAsButton, OpenProjectButton,
                                 UploadProjectButton, UndoButton, RedoButton, ImportButton, TestButton,
                                 CheckButton, OpenSettingsButton};
    // Each step links one widget to the next, so the eleven widgets form a single Tab chain. The
    // Save As corner comes right after the save button, although it floats over it.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // The layout runs now, so the save button has its final geometry when the corner is first
    // placed. Otherwise the corner would be placed against the button's unsized geometry.
    layout()->activate();
    PlaceSaveAsButton();
}

void TMenuPanel::paintEvent(QPaintEvent *)
{
    Chrome::PaintPanel(this, Chrome::MenuBackground, Chrome::MenuEdge, Qt::BottomEdge);
}

void TMenuPanel::PlaceSaveAsButton()
{
    // On the save button's lower right corner, over its border, clear of its picture.
    const QRect save = SaveProjectButton->geometry();
    // The corner overlaps the save button's lower right and reaches 2 px past its right edge and 1
    // px below it. Example: a save button at (54, 6) sized 44 x 48 has right 97 and bottom 53, so
    // the 16 x 16 corner goes to (84, 39) and covers x 84..99, y 39..54.
    SaveAsButton->move(save.right() + 1 - SaveAsButton->width() + 2, save.bottom() + 1 - SaveAsButton->height() + 1);
    // Raised so that the save button, whose area it overlaps, never paints over it.
    SaveAsButton->raise();
}

bool TMenuPanel::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // "Uploading (100)%" needs the room of the small buttons, which are off meanwhile.
    if (AWatched == ProgressPanel && (AEvent->type() == QEvent::Show || AEvent->type() == QEvent::Hide)) {
        // Show means an upload has begun: the five edit buttons and the corner hide to give the
        // label their room. Hide brings them back.
        const bool uploading = AEvent->type() == QEvent::Show;
        for (auto *b : {UndoButton, RedoButton, ImportButton, TestButton, CheckButton})
            b->setVisible(!uploading);
        // The save button is locked during an upload; its corner with it.
        SaveAsButton->setVisible(!uploading);
    }
    if (AWatched == SaveProjectButton && (AEvent->type() == QEvent::Move || AEvent->type() == QEvent::Resize))
        PlaceSaveAsButton();
    // Events here are only watched. The base answer lets each one reach its target.
    return QFrame::eventFilter(AWatched, AEvent);
}

TStartPanel::TStartPanel(QWidget *AParent) : QFrame(AParent)
{
    setObjectName(QStringLiteral("ContentPanel"));
    // The panel's position is (0, 0) within its parent, and its size is the content area's, 404 x
    // 613.
    setGeometry(QRect(QPoint(0, 0), MainLayout::ContentArea.size()));
    Chrome::SetTextColour(this, Chrome::Text);
    auto *column = new QVBoxLayout(this);
    // A stretch of 1 above the pictures and 2 below the list puts one third of the free height
    // above the content and two thirds below it.
    column->setContentsMargins(30, 40, 30, 40);
    column->setSpacing(14);
    FBoardImage = MakePicture(this, QStringLiteral("StartBoardImage"), QStringLiteral(":/pictures/start-board.svg"),
                              MainLayout::StartBoardPicture);
    auto *voice = MakePicture(this, QStringLiteral("StartVoiceImage"), QStringLiteral(":/pictures/start-voice.svg"),
                              MainLayout::StartVoicePicture);
    auto *heading = new QLabel(QStringLiteral("No voice commands yet"), this);
    heading->setObjectName(QStringLiteral("StartHeading"));
    heading->setAlignment(Qt::AlignCenter);
    Chrome::SetTextLook(heading, 20, true, Chrome::Text);
    auto *explain = new QLabel(QStringLiteral("Record the first command through the board's microphone.\n"
                                              "Each command can switch, toggle or pulse the board's 12 pins."),
                               this);
    explain->setObjectName(QStringLiteral("StartText"));
    explain->setAlignment(Qt::AlignCenter);
    explain->setWordWrap(true);
    Chrome::SetTextLook(explain, 13, false, Chrome::DimText);
    AddVoiceCmdButton = new TPillButton(QStringLiteral("Add Voice Command"), this);
    AddVoiceCmdButton->setObjectName(QStringLiteral("AddVoiceCmdButton"));
    AddVoiceCmdButton->setIcon(TArt::Icon(QStringLiteral(":/icons/add.svg"), MainLayout::AddVoiceCmdIcon));
    AddVoiceCmdButton->setIconSize(MainLayout::AddVoiceCmdIcon);
    AddVoiceCmdButton->setFixedSize(MainLayout::AddVoiceCmdButton);
    AddVoiceCmdButton->setFocusPolicy(Qt::NoFocus);
    column->addStretch(1);
    column->addWidget(FBoardImage);
    column->addWidget(voice);
    column->addSpacing(6);
    column->addWidget(heading);
    column->addWidget(explain);
    column->addSpacing(10);
    column->addWidget(AddVoiceCmdButton, 0, Qt::AlignHCenter);

    RecentPanel = new QWidget(this);
    RecentPanel->setObjectName(QStringLiteral("RecentPanel"));
    auto *recent = new QVBoxLayout(RecentPanel);
    recent->setContentsMargins(0, 0, 0, 0);
    recent->setSpacing(4);
    auto *recentHeading = new QLabel(QStringLiteral("Recent projects"), RecentPanel);
    recentHeading->setObjectName(QStringLiteral("RecentHeading"));
    recent->addWidget(recentHeading);
    FRecentRows = new QWidget(RecentPanel);
    auto *rows = new QVBoxLayout(FRecentRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    recent->addWidget(FRecentRows);
    // The recent panel starts hidden. ShowRecentList decides its visibility and the board
    // picture's, since the list takes the picture's place.
    RecentPanel->hide();
    column->addSpacing(8);
    column->addWidget(RecentPanel);
    column->addStretch(2);
}

void TStartPanel::paintEvent(QPaintEvent *)
{
    Chrome::PaintPanel(this, Chrome::WindowBackground);
}

void TStartPanel::SetRecentProjects(const QStringList &AFiles)
{
    // The files are kept and the rows marked due. The rows are built now only if the last
    // ShowRecentList asked for the list; a "wanted" property that was never set reads as false.
    FRecentFiles = AFiles;
    FRowsDue = true;
    // Under an open project the list is hidden: its rows are built when it shows again.
    if (RecentPanel->property("wanted").toBool())
        BuildRecentRows();
}

void TStartPanel::BuildRecentRows()
{
    // The flag is cleared first, so the ShowRecentList call at the end only sets visibility and
    // does not come back here.
    FRowsDue = false;
    // The list takes the sheet's look when it first has rows: most starts show none.
    if (!FRecentFiles.isEmpty() && RecentPanel->styleSheet().isEmpty())
        ApplyVocoraStyle(RecentPanel);
    // The rows are few; building them afresh also checks again which files are there.
    const bool hadFocus = FRecentRows->isAncestorOf(QApplication::focusWidget());
    // A row may be the one whose click got here: it goes once its signal has returned.
    for (TRecentProjectRow *row : std::as_const(FRows)) {
        // Each old row leaves the layout and hides at once, so the new rows take its place in this
        // same pass.
        FRecentRows->layout()->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    FRows.clear();
    for (const QString &file : std::as_const(FRecentFiles)) {
        auto *row = new TRecentProjectRow(FRecentRows, file);
        FRows << row;
        FRecentRows->layout()->addWidget(row);
        // At once, not from the event loop: a click right after must find the row there.
        row->show();
        // A row's clicks come out as the panel's own signals, carrying the row's file name.
        connect(row, &TRecentProjectRow::OpenClicked, this, &TStartPanel::RecentProjectChosen);
        connect(row, &TRecentProjectRow::RemoveClicked, this, &TStartPanel::RecentProjectRemoved);
    }
    // A removed row took the keyboard with it: the next row (or the window) gets it.
    if (hadFocus) {
        if (!FRows.isEmpty())
            FRows.first()->setFocus();
        else
            window()->setFocus();
    }
    // The wanted state is applied again: an empty new list hides the panel and brings back the
    // board picture.
    ShowRecentList(RecentPanel->property("wanted").toBool());
}

void TStartPanel::changeEvent(QEvent *AEvent)
{
    QFrame::changeEvent(AEvent);
    // The check runs only when the window becomes active, not on every change event.
    if (AEvent->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    // Rows still to be built check the files then.
    for (const TRecentProjectRow *row : std::as_const(FRows))
        if (row->Missing == QFileInfo(row->FileName).isFile()) {
            SetRecentProjects(FRecentFiles);
            return;
        }
}

QList<TRecentProjectRow *> TStartPanel::RecentRows() const
{
    // Rows that are due are built before they are returned, so a caller never sees rows of a list
    // that changed while it was hidden.
    if (FRowsDue)
        const_cast<TStartPanel *>(this)->BuildRecentRows();
    return FRows;
}

void TStartPanel::ShowRecentList(bool AShown)
{
    // The wish is kept as a dynamic property, which SetRecentProjects and BuildRecentRows read
    // later.
    RecentPanel->setProperty("wanted", AShown);
    if (AShown && FRowsDue) {
        BuildRecentRows();
        return;
    }
    // The panel shows only when it is wanted and has rows. An empty or unwanted list shows the
    // board picture instead.
    const bool shown = AShown && !FRows.isEmpty();
    RecentPanel->setVisible(shown);
    FBoardImage->setVisible(!shown);
}

TRecentProjectRow::TRecentProjectRow(QWidget *AParent, const QString &AFileName)
    : QWidget(AParent), FileName(AFileName), Missing(!QFileInfo(AFileName).isFile())
{
    setObjectName(QStringLiteral("RecentProjectRow"));
    // Focus given to the row goes to what it can do.
    setFocusPolicy(Qt::NoFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QFileInfo file(AFileName);
    OpenButton = new QPushButton(this);
    OpenButton->setObjectName(QStringLiteral("RecentProject"));
    // A dynamic property that a style sheet can match for the missing look.
    OpenButton->setProperty("missing", Missing);
    OpenButton->setFixedHeight(RecentRowHeight);
    OpenButton->setFocusPolicy(Qt::StrongFocus);
    OpenButton->installEventFilter(this);
    const QString folder = QDir::toNativeSeparators(file.absolutePath());
    const QString path = QDir::toNativeSeparators(file.absoluteFilePath());
    // Example: for a missing /work/lamp.prj, the tooltip reads "Not found: /work/lamp.prj" and the
    // accessible name "lamp.prj, not found". A present file is named "Open lamp.prj".
    OpenButton->setToolTip(Missing ? QStringLiteral("Not found: %1").arg(path) : path);
    OpenButton->setAccessibleName(Missing ? QStringLiteral("%1, not found").arg(file.fileName())
                                          : QStringLiteral("Open %1").arg(file.fileName()));
    OpenButton->setAccessibleDescription(path);
    auto *inside = new QHBoxLayout(OpenButton);
    inside->setContentsMargins(10, 0, 10, 0);
    inside->setSpacing(8);
    // A long name is shortened in its middle and leaves the folder some room.
    auto *name = new TElidingLabel(file.fileName(), OpenButton);
    name->setObjectName(QStringLiteral("RecentName"));
    name->setMaximumWidth(RecentNameWidth);
    auto *where = new TElidingLabel(folder, OpenButton);
    where->setObjectName(QStringLiteral("RecentFolder"));
    where->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The labels let the mouse through to the open button, so a click on either text opens the
    // project.
    for (QLabel *label : {static_cast<QLabel *>(name), static_cast<QLabel *>(where)})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A file that has gone cannot be opened: dimmed, and out of the keyboard's way.
    OpenButton->setEnabled(!Missing);
    inside->addWidget(name);
    inside->addWidget(where, 1);
    row->addWidget(OpenButton, 1);
    RemoveButton = new QToolButton(this);
    RemoveButton->setObjectName(QStringLiteral("RemoveRecentProject"));
    RemoveButton->setIcon(TArt::Icon(QStringLiteral(":/icons/close.svg"), MainLayout::TitleButtonIcon));
    RemoveButton->setIconSize(MainLayout::TitleButtonIcon);
    RemoveButton->setAutoRaise(true);
    RemoveButton->setFixedSize(RecentRowHeight, RecentRowHeight);
    RemoveButton->setFocusPolicy(Qt::StrongFocus);
    RemoveButton->setToolTip(QStringLiteral("Remove from the list"));
    RemoveButton->setAccessibleName(QStringLiteral("Remove %1 from the list").arg(file.fileName()));
    // The remove button shows only for a missing file. The focus proxy points at whichever of the
    // two buttons can take the keyboard.
    RemoveButton->setVisible(Missing);
    row->addWidget(RemoveButton);
    setFocusProxy(Missing ? static_cast<QWidget *>(RemoveButton) : OpenButton);
    // Both buttons report the row's stored file name, not the shown text, so a shortened name
    // still names the right file.
    connect(OpenButton, &QPushButton::clicked, this, [this] { emit OpenClicked(FileName); });
    connect(RemoveButton, &QToolButton::clicked, this, [this] { emit RemoveClicked(FileName); });
}

bool TRecentProjectRow::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // Enter opens, as a click does (a push button outside a dialog only answers to Space).
    if (AWatched == OpenButton && AEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(AEvent)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // click() emits clicked, and so OpenClicked, just as the mouse would. Returning true
            // keeps the key from reaching the button as well.
            OpenButton->click();
            return true;
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

namespace {

// To assistive technology a key label is the link it acts as, which its press follows.
class TKeyLabelAccessible : public QAccessibleWidget
{
public:
    // The label is reported with the Link role. The press action is listed only while the label is
    // enabled, and performing it goes through Activate, which checks again.
    explicit TKeyLabelAccessible(TKeyLabel *ALabel) : QAccessibleWidget(ALabel, QAccessible::Link) {}
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled())
            names << pressAction();
        return names;
    }
    void doAction(const QString &AAction) override
    {
        if (AAction == pressAction())
            static_cast<TKeyLabel *>(widget())->Activate();
        else
            QAccessibleWidget::doAction(AAction);
    }
};

QAccessibleInterface *KeyLabelAccessible(const QString &AClassName, QObject *AObject)
{
    // Only TKeyLabel objects get this interface. Returning nullptr for any other class lets the
    // toolkit try its other factories and its defaults.
    if (AClassName == QLatin1String("TKeyLabel"))
        if (auto *label = qobject_cast<TKeyLabel *>(AObject))
            return new TKeyLabelAccessible(label);
    return nullptr;
}

} // namespace

// Draws its text itself, the key in bold. A label (QLabel) that takes the focus keeps a whole
// text document for selecting its text, which this never needs.
TKeyLabel::TKeyLabel(QWidget *AParent, const QString &AName, const QString &AKey, const QString &AText)
    : QFrame(AParent), FKey(AKey), FText(AKey + QLatin1Char(' ') + AText)
{
    // With each label: the toolkit forgets its factories with the application, and keeps a
    // factory installed twice only once.
    QAccessible::installFactory(KeyLabelAccessible);
    // FText joins the key and the text with a space: "F1" and "Help" give "F1 Help", which is also
    // the accessible name.
    setObjectName(AName);
    setAccessibleName(FText);
    Chrome::SetTextLook(this, 11, false, Chrome::DimText, QColor(0x47525e));
    setCursor(Qt::PointingHandCursor);
    // A link the mouse reaches is reached with Tab too, and Space or Enter follows it.
    setFocusPolicy(Qt::TabFocus);
    setProperty("takesSpace", true);
}

int TKeyLabel::BoldExtra() const
{
    // How much wider the key is in bold than in the regular font. sizeHint measures FText in the
    // regular font, so this width is added to make room for the bold key that paintEvent draws.
    QFont bold = font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(FKey) - fontMetrics().horizontalAdvance(FKey);
}

QSize TKeyLabel::sizeHint() const
{
    // As a one-line label measures its text, plus the key's extra width in bold.
    if (!FTextSize.isValid())
        FTextSize = fontMetrics().boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::TextSingleLine, FText).size()
                    + QSize(BoldExtra(), 0);
    const QMargins room = contentsMargins();
    // minimumSizeHint returns this same size, so the status row never squeezes a label below its
    // text.
    return FTextSize + QSize(room.left() + room.right(), room.top() + room.bottom());
}

QSize TKeyLabel::minimumSizeHint() const
{
    return sizeHint();
}

void TKeyLabel::paintEvent(QPaintEvent *AEvent)
{
    // The focus line, then the two runs of text in the colour of the label's state.
    QFrame::paintEvent(AEvent);
    QPainter painter(this);
    // Focus shows as a 1 px line along the bottom, in the lit colour.
    if (hasFocus())
        painter.fillRect(QRect(0, height() - 1, width(), 1), QColor(Chrome::LitText));
    QStyleOption option;
    option.initFrom(this);
    QRect room = contentsRect();
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    style()->drawItemText(&painter, room, flags, option.palette, isEnabled(), FKey, foregroundRole());
    // The regular run starts where the bold key ends. FText.mid(FKey.size()) is the rest with its
    // leading space, e.g. " Help".
    room.setLeft(room.left() + QFontMetrics(bold).horizontalAdvance(FKey));
    painter.setFont(font());
    style()->drawItemText(&painter, room, flags, option.palette, isEnabled(), FText.mid(FKey.size()),
                          foregroundRole());
}

void TKeyLabel::keyPressEvent(QKeyEvent *AEvent)
{
    const int key = AEvent->key();
    // Space, Return and Enter all act as a click; any other key goes to the frame.
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        Activate();
        return;
    }
    QFrame::keyPressEvent(AEvent);
}

void TKeyLabel::Activate()
{
    // A disabled label never emits Clicked, whether from a key, the mouse or assistive technology.
    if (isEnabled())
        emit Clicked();
}

void TKeyLabel::changeEvent(QEvent *AEvent)
{
    // A label whose command is unavailable must not look clickable.
    if (AEvent->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (AEvent->type() == QEvent::FontChange) {
        // Clearing the cached size and calling updateGeometry make the layout ask sizeHint again
        // with the new font.
        FTextSize = QSize();
        updateGeometry();
    }
    QFrame::changeEvent(AEvent);
}

bool TKeyLabel::event(QEvent *AEvent)
{
    // The frame handles the event first, so underMouse and hasFocus already report the new state
    // when the colour is chosen.
    const bool result = QFrame::event(AEvent);
    switch (AEvent->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // The label stays lit while either the mouse or the focus is on it. Losing one of them
        // keeps it lit while the other holds.
        SetLit(underMouse() || hasFocus());
        break;
    default:
        break;
    }
    return result;
}

void TKeyLabel::SetLit(bool ALit)
{
    QPalette colours = palette();
    const QColor lit = ALit ? QColor(Chrome::LitText) : QColor(Chrome::DimText);
    // The palette is set only when the colour really changes, because setPalette sends a palette
    // change and a repaint. Checking the Active group is enough, since both groups are set
    // together.
    if (colours.color(QPalette::Active, QPalette::WindowText) == lit)
        return;
    // Only the Active and Inactive groups change. The Disabled group keeps its own colour, so a
    // disabled label never lights.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        colours.setColor(group, QPalette::WindowText, lit);
    setPalette(colours);
    update();
}

void TKeyLabel::mouseReleaseEvent(QMouseEvent *AEvent)
{
    QFrame::mouseReleaseEvent(AEvent);
    // Only a release inside the label activates it; pressing and then moving off before releasing
    // cancels.
    if (rect().contains(AEvent->position().toPoint()))
        Activate();
}

TUsbIndicatorPanel::TUsbIndicatorPanel(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("USBStatusButtonPanel"));
    // The translucent background lets the indicator underneath show through.
    setAttribute(Qt::WA_TranslucentBackground);
}

void TUsbIndicatorPanel::enterEvent(QEnterEvent *AEvent)
{
    QWidget::enterEvent(AEvent);
    // These handlers let the widget do its default work first, then report the event as a signal.
    emit Entered();
}

void TUsbIndicatorPanel::leaveEvent(QEvent *AEvent)
{
    QWidget::leaveEvent(AEvent);
    emit Left();
}

void TUsbIndicatorPanel::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    QWidget::mouseDoubleClickEvent(AEvent);
    emit DoubleClicked();
}

TStatusPanel::TStatusPanel(QWidget *AParent) : QFrame(AParent)
{
    setObjectName(QStringLiteral("StatusPanel"));
    // The line along its top is no part of the room inside.
    setContentsMargins(0, 1, 0, 0);
    Chrome::SetTextColour(this, Chrome::Text);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 4, 0);
    row->setSpacing(10);
    // StatusLabel is a plain widget holding two labels named text1 and text2. text1 uses the
    // normal colour and text2 the dimmed one, and text2 takes the remaining width.
    StatusLabel = new QWidget(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    auto *parts = new QHBoxLayout(StatusLabel);
    parts->setContentsMargins(0, 0, 0, 0);
    parts->setSpacing(6);
    auto *text1 = new QLabel(StatusLabel);
    text1->setObjectName(QStringLiteral("text1"));
    auto *text2 = new QLabel(StatusLabel);
    text2->setObjectName(QStringLiteral("text2"));
    Chrome::SetTextLook(text1, 12, false, Chrome::Text);
    Chrome::SetTextLook(text2, 12, false, Chrome::DimText);
    parts->addWidget(text1);
    parts->addWidget(text2, 1);
    F1HelpLabel = new TKeyLabel(this, QStringLiteral("F1HelpLabel"), QStringLiteral("F1"), QStringLiteral("Help"));
    F2AboutLabel = new TKeyLabel(this, QStringLiteral("F2AboutLabel"), QStringLiteral("F2"), QStringLiteral("About"));
    F3ExpartLabel = new TKeyLabel(this, QStringLiteral("F3ExpartLabel"), QStringLiteral("F3"), QStringLiteral("Export"));
    UsbStatusButton = MakeToolButton(this, QStringLiteral("UsbStatusButton"), QString(), MainLayout::UsbIndicatorIcon,
                                     TFlatLook::Plain());
    UsbStatusButton->setIcon(TArt::TwoStateIcon(QStringLiteral(":/icons/usb-off.svg"), QStringLiteral(":/icons/usb-on.svg"),
                                                MainLayout::UsbIndicatorIcon));
    // Checkable, so its checked state can choose between the off and on pictures of its two-state
    // icon.
    UsbStatusButton->setCheckable(true);
    UsbStatusButton->setFixedSize(MainLayout::UsbIndicator);
    // The indicator only shows the state; the panel laid over it takes the mouse.
    UsbStatusButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    UsbStatusButton->setFocusPolicy(Qt::NoFocus);
    row->addWidget(StatusLabel, 1);
    row->addWidget(F1HelpLabel);
    row->addWidget(F2AboutLabel);
    row->addWidget(F3ExpartLabel);
    row->addWidget(UsbStatusButton);
    // The panel is a child of the status panel but not part of its row. resizeEvent places it over
    // the indicator, and it is raised above it.
    USBStatusButtonPanel = new TUsbIndicatorPanel(this);
    // Laid out when it is first shown (resizeEvent): its texts need the fonts, which may
    // still be read at construction.
    setGeometry(MainLayout::StatusPanel);
    USBStatusButtonPanel->raise();
}

void TStatusPanel::paintEvent(QPaintEvent *)
{
    Chrome::PaintPanel(this, Chrome::BarBackground, Chrome::BarEdge, Qt::TopEdge);
}

void TStatusPanel::resizeEvent(QResizeEvent *AEvent)
{
    QFrame::resizeEvent(AEvent);
    // The layout runs before the indicator's rectangle is copied, so the panel covers the
    // indicator's new place, not its old one.
    layout()->activate();
    USBStatusButtonPanel->setGeometry(UsbStatusButton->geometry());
}
