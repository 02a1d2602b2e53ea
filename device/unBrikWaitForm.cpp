/*
 * A modal card that waits until an IWait reports ready. While the card is shown, a timer asks
 * IsReady once a second and closes the card with mrOk when it holds; Escape closes it with
 * mrCancel. SetMessages sets the header and message and picks which of the two pictures is
 * visible. WaitUntilReady skips the card when the device is ready already. TUsbWait keeps one
 * readiness check, shared by the whole process, which can be replaced at any time.
 */
#include "device/unBrikWaitForm.h"

#include "ui/unArt.h"
#include "ui/unBusyIndicator.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TBrikWaitForm *BrikWaitForm = nullptr;

// 331 by 218 is the card's size; the indicator's position below is worked out from it.
TBrikWaitForm::TBrikWaitForm(QWidget *AOwner, IWait *AWait) : TCardForm(AOwner, QSize(331, 218)), FWaitIntf(AWait)
{
    setObjectName(QStringLiteral("BrikWaitForm"));
    QFrame *card = DialogPanel();
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(8, 14, 8, 12);
    column->setSpacing(4);

    HeaderLabel = new QLabel(card);
    HeaderLabel->setObjectName(QStringLiteral("HeaderLabel"));
    HeaderLabel->setAlignment(Qt::AlignCenter);
    MessageLabel = new QLabel(card);
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    MessageLabel->setAlignment(Qt::AlignCenter);
    MessageLabel->setWordWrap(true);

    Image1 = new QLabel(card);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(200, 100);
    Image1->setPixmap(TArt::Pixmap(QStringLiteral(":/pictures/connect-board.svg"), QSize(200, 100)));
    Image2 = new QLabel(card);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setFixedSize(215, 85);
    Image2->setPixmap(TArt::Pixmap(QStringLiteral(":/pictures/ambient-noise.svg"), QSize(215, 85)));
    // Both pictures start hidden; SetMessages then shows exactly one of them.
    Image1->hide();
    Image2->hide();

    AniIndicator1 = new TBusyIndicator(card);
    AniIndicator1->setObjectName(QStringLiteral("AniIndicator1"));
    // In the lower right corner, clear of the texts and the pictures.
    AniIndicator1->move(331 - 28 - 12, 218 - 28 - 12);

    column->addWidget(HeaderLabel);
    column->addWidget(MessageLabel);
    column->addStretch(1);
    column->addWidget(Image1, 0, Qt::AlignHCenter);
    column->addWidget(Image2, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Raised after the layout so the freely placed indicator and the close button draw above the
    // column's widgets.
    AniIndicator1->raise();
    CloseButton()->raise();

    PollingTimer = new QTimer(this);
    PollingTimer->setObjectName(QStringLiteral("PollingTimer"));
    // Not started here; FormShow starts it, so polling happens only while the card is shown.
    PollingTimer->setInterval(1000);
    connect(PollingTimer, &QTimer::timeout, this, &TBrikWaitForm::PollingTimerTimer);
}

TBrikWaitForm::~TBrikWaitForm() = default;

void TBrikWaitForm::SetMessages(const QString &AHeader, const QString &AMessage, int imgIndx)
{
    HeaderLabel->setText(AHeader);
    QString message = AMessage;
    // replace works in place, hence the copy; each "\r\n" pair becomes a single "\n".
    MessageLabel->setText(message.replace(QLatin1String("\r\n"), QLatin1String("\n")));
    // imgIndx 0 shows the connect-board picture, and any other value the ambient-noise picture.
    Image1->setVisible(imgIndx == 0);
    Image2->setVisible(imgIndx != 0);
}

void TBrikWaitForm::PollingTimerTimer()
{
    // Stopped while IsReady runs and restarted only when not ready, so no further tick follows an
    // mrOk.
    PollingTimer->stop();
    // With a null FWaitIntf the polling never succeeds, and the card waits until it is closed some
    // other way, such as Escape.
    if (FWaitIntf && FWaitIntf->IsReady()) {
        SetModalResult(mrOk);
        return;
    }
    PollingTimer->start();
}

void TBrikWaitForm::FormShow()
{
    TCardForm::FormShow();
    PollingTimer->start();
}

void TBrikWaitForm::FormClose()
{
    PollingTimer->stop();
    TCardForm::FormClose();
}

void TBrikWaitForm::keyPressEvent(QKeyEvent *AEvent)
{
    // Escape cancels here instead of reaching TCardForm; other keys go on to the base class.
    if (AEvent->key() == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        return;
    }
    TCardForm::keyPressEvent(AEvent);
}

bool TBrikWaitForm::WaitUntilReady()
{
    // Checked before exec, so an already ready device shows no card at all.
    if (FWaitIntf && FWaitIntf->IsReady())
        return true;
    // Only the mrOk set by the polling counts as ready; Escape or any other result gives false.
    return exec() == mrOk;
}

namespace {
// A function-local static, built on first use and shared by every TUsbWait call.
std::function<bool()> &ReadyCheck()
{
    static std::function<bool()> check;
    return check;
}
} // namespace

bool TUsbWait::UsbWaitReady()
{
    const std::function<bool()> check = ReadyCheck(); // a copy: the check may be replaced while its card runs
    // A check never set is empty, which makes the result false instead of calling an empty
    // function.
    return check && check();
}

void TUsbWait::SetReadyCheck(std::function<bool()> ACheck)
{
    // Replaces the check for every later UsbWaitReady; an empty function makes those calls return
    // false.
    ReadyCheck() = std::move(ACheck);
}
