/*
 * A card that lets the user try the uploaded project on the board. FormShow sets up the lamps from
 * the settings and asks the board to listen. Only on success does it start a timer whose Poll
 * reads batches of board events and passes each to Handle. Handle updates the pin lamps, the
 * result and distance labels, the distance bar and the bounded log. Listening ends through
 * StopListening on close or destruction, or in Poll when the board stops answering. ProjectStamp
 * hashes the image and settings an upload writes; NoteUpload stores that hash, and FormShow
 * compares it to decide whether the stale warning shows. TDistanceBar and TPinLamp are small
 * painted widgets used by the card.
 */
#include "device/unTestForm.h"

#include "device/unDllLoader.h"
#include "model/unMemoryImage.h"
#include "model/unProjectSettings.h"
#include "model/unVoiceCommand.h"
#include "ui/unHelp.h"

#include <QCryptographicHash>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

TTestForm *TestForm = nullptr;

namespace {

// The board's events are read this often: often enough for a lamp to blink at a pulse's pace.
constexpr int POLL_MS = 20;
constexpr int LOG_LINES = 200;

// Bytes as lowercase hex pairs separated by spaces, e.g. {0x0A, 0xFF} gives "0a ff".
QString Hex(const uint8_t *AData, int ASize)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(AData), ASize).toHex(' '));
}

} // namespace

// ---- distance bar ----

TDistanceBar::TDistanceBar(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("DistanceBar"));
    setFixedHeight(10);
}

void TDistanceBar::SetDistance(double ADistance, double AThreshold)
{
    FDistance = ADistance;
    // A threshold of zero or below becomes 15, so the 2 x threshold scale used in paintEvent never
    // divides by zero or flips sign.
    FThreshold = AThreshold > 0 ? AThreshold : 15;
    update();
}

void TDistanceBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the 1-pixel outline falls on pixel centres.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QColor(0x55, 0x5B, 0x66));
    p.setBrush(QColor(0x2A, 0x2E, 0x35));
    p.drawRoundedRect(r, 3, 3);
    if (FDistance >= 0) {
        // With threshold 15, distance 12 fills 12/30 = 0.4 of the bar in green. Distance 40 gives
        // 1.33, capped at 1, in red. An infinite distance fills the whole bar, and a negative one
        // draws no fill.
        const double share = std::isfinite(FDistance) ? std::min(1.0, FDistance / (2 * FThreshold)) : 1.0;
        QRectF fill = r;
        fill.setWidth(r.width() * share);
        p.setPen(Qt::NoPen);
        p.setBrush(FDistance <= FThreshold ? QColor(0x4C, 0xAF, 0x50) : QColor(0xE0, 0x5A, 0x47));
        p.drawRoundedRect(fill, 3, 3);
    }
    // The threshold in the middle.
    p.setPen(QPen(QColor(0xEE, 0xEE, 0xEE), 2));
    // The middle of the bar is the threshold because the scale spans twice the threshold.
    const double x = r.left() + r.width() / 2;
    p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
}

// ---- pin lamp ----

TPinLamp::TPinLamp(QWidget *AParent) : QWidget(AParent)
{
    setMinimumSize(sizeHint());
}

void TPinLamp::SetAlias(const QString &AAlias)
{
    FAlias = AAlias;
    setToolTip(AAlias);
    update();
}

QString TPinLamp::ShownText() const
{
    return fontMetrics().elidedText(FAlias, Qt::ElideRight, width() - 2);
}

void TPinLamp::SetOn(bool AOn)
{
    // Repaints only on a real change, since every pin event sets all 12 lamps.
    if (AOn == FOn)
        return;
    FOn = AOn;
    update();
}

void TPinLamp::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int d = 16;
    // A 16-pixel lamp centred at the top; the alias is drawn in the band below it, starting 6
    // pixels under the lamp.
    const QRectF lamp((width() - d) / 2.0, 2, d, d);
    p.setPen(QColor(0x55, 0x5B, 0x66));
    p.setBrush(FOn ? QColor(0xFF, 0xC8, 0x3D) : QColor(0x2A, 0x2E, 0x35));
    p.drawEllipse(lamp);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, d + 6, width(), height() - d - 6), Qt::AlignHCenter | Qt::AlignTop, ShownText());
}

// ---- card ----

TTestForm::TTestForm(QWidget *AOwner) : TCardForm(AOwner, QSize(331, 520))
{
    setObjectName(QStringLiteral("TestForm"));
    DialogPanel()->setObjectName(QStringLiteral("TestPanel"));
    QFrame *card = DialogPanel();
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 16, 20, 18);
    column->setSpacing(8);

    TitleLabel = new QLabel(QStringLiteral("Test on the board"), card);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setProperty("cardTitle", true);
    StaleLabel = new QLabel(QStringLiteral("The project changed since its last upload: the board "
                                           "recognises what was uploaded, not what you see."),
                            card);
    StaleLabel->setObjectName(QStringLiteral("StaleLabel"));
    StaleLabel->setWordWrap(true);
    StaleLabel->setProperty("warningLabel", true);
    StaleLabel->hide();
    ResultLabel = new QLabel(card);
    ResultLabel->setObjectName(QStringLiteral("ResultLabel"));
    QFont big = ResultLabel->font();
    // The look may size its font in pixels, and then it has no point size to scale.
    if (big.pointSizeF() > 0)
        big.setPointSizeF(big.pointSizeF() * 1.4);
    else
        big.setPixelSize(qRound(big.pixelSize() * 1.4));
    big.setBold(true);
    ResultLabel->setFont(big);
    ResultLabel->setAlignment(Qt::AlignCenter);
    DistanceLabel = new QLabel(card);
    DistanceLabel->setObjectName(QStringLiteral("DistanceLabel"));
    DistanceLabel->setAlignment(Qt::AlignCenter);
    DistanceBar = new TDistanceBar(card);

    auto *pins = new QWidget(card);
    auto *grid = new QGridLayout(pins);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setSpacing(4);
    // Laid out in 3 rows of 4, so i = 5 goes to row 1, column 1. The IO aliases stand until
    // FormShow loads the project's own.
    for (int i = 0; i < 12; ++i) {
        Lamps[size_t(i)] = new TPinLamp(pins);
        Lamps[size_t(i)]->setObjectName(QStringLiteral("Lamp%1").arg(i + 1));
        Lamps[size_t(i)]->SetAlias(QStringLiteral("IO%1").arg(i + 1));
        grid->addWidget(Lamps[size_t(i)], i / 4, i % 4);
    }

    LogEdit = new QPlainTextEdit(card);
    LogEdit->setObjectName(QStringLiteral("LogEdit"));
    LogEdit->setReadOnly(true);
    // Bounded: a long session keeps only the latest lines.
    LogEdit->setMaximumBlockCount(LOG_LINES);
    LogEdit->setFocusPolicy(Qt::NoFocus);

    column->addWidget(TitleLabel);
    column->addWidget(StaleLabel);
    column->addWidget(ResultLabel);
    column->addWidget(DistanceLabel);
    column->addWidget(DistanceBar);
    column->addWidget(pins);
    column->addWidget(LogEdit, 1);
    // Raised after the layout's widgets were created, since later siblings stack above earlier
    // ones and could cover the button.
    CloseButton()->raise();

    // The timer is started only in FormShow, once the board has agreed to listen.
    FPoll = new QTimer(this);
    FPoll->setInterval(POLL_MS);
    connect(FPoll, &QTimer::timeout, this, &TTestForm::Poll);
}

TTestForm::~TTestForm()
{
    // Leaves the board not listening when the card is destroyed while it is up.
    StopListening();
}

void TTestForm::SetProject(const TCommandList *ACommands, const ISettingsValues *ASettings)
{
    FCommands = ACommands;
    FSettings = ASettings;
}

QByteArray TTestForm::ProjectStamp() const
{
    // What an upload writes: the memory image and the settings the board works with.
    if (!FCommands || !FSettings)
        return {};
    // With no project the stamp is empty, and ProjectChangedSinceUpload then counts the project as
    // changed.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    try {
        const TMemoryImage image = BuildMemoryImage(FCommands->Commands());
        hash.addData(image.Templates);
        hash.addData(image.NFramesBytes());
        hash.addData(image.Actions);
    } catch (const std::exception &) {
        // A project whose image cannot be built still gets a non-empty stamp, so two such states
        // with equal settings compare equal.
        hash.addData(QByteArrayLiteral("no image"));
    }
    // Settings are joined with "|", and the 12 pin states follow the word length with no
    // separator, e.g. "...|1000101000000000" for word length 1000 with pins 1 and 3 on.
    QString settings = QStringLiteral("%1|%2|%3|%4|%5|%6")
                           .arg(double(FSettings->GetMaxDistance()))
                           .arg(FSettings->GetThresholdString(), FSettings->GetCommIntfName())
                           .arg(FSettings->GetDataRate())
                           .arg(FSettings->GetTTW())
                           .arg(FSettings->GetWordLengthMs());
    for (int i = 0; i < 12; ++i)
        settings += FSettings->GetPinOn(i) ? QLatin1Char('1') : QLatin1Char('0');
    hash.addData(settings.toUtf8());
    return hash.result();
}

void TTestForm::NoteUpload(const TCommandList *ACommands, const ISettingsValues *ASettings)
{
    SetProject(ACommands, ASettings);
    try {
        FUploadedStamp = ProjectStamp();
    } catch (const std::exception &) {
        // A stamp that cannot be made counts as changed from then on.
        FUploadedStamp.clear();
    }
}

bool TTestForm::ProjectChangedSinceUpload() const
{
    try {
        return FUploadedStamp.isEmpty() || FUploadedStamp != ProjectStamp();
    } catch (const std::exception &) {
        return true;  // a setting that cannot be read: say so rather than vouch for the board
    }
}

void TTestForm::AddLog(const QString &ALine)
{
    LogEdit->appendPlainText(ALine);
}

void TTestForm::FormShow()
{
    // The card's own showing first: the darkened window behind it, focus, the suspended commands.
    TCardForm::FormShow();
    LogEdit->clear();
    // A negative distance empties the bar from the previous session.
    DistanceBar->SetDistance(-1, 15);
    DistanceLabel->clear();
    StaleLabel->setVisible(ProjectChangedSinceUpload());
    // Used when there are no settings or they throw: 5 and UART.
    uint32_t timeout = 5;
    QString intfName = QStringLiteral("UART");
    try {
        if (FSettings) {
            for (int i = 0; i < 12; ++i) {
                Lamps[size_t(i)]->SetAlias(FSettings->GetPinAlias(i));
                Lamps[size_t(i)]->SetOn(FSettings->GetPinOn(i));
            }
            // TTW is clamped to 1..60 before it is passed as the first argument to StartListening:
            // 0 becomes 1 and 90 becomes 60.
            timeout = uint32_t(std::clamp(FSettings->GetTTW(), 1, 60));
            intfName = FSettings->GetCommIntfName();
        }
    } catch (const std::exception &e) {
        AddLog(QStringLiteral("Settings: %1").arg(QString::fromUtf8(e.what())));
    }
    // Returns before FListening is set, so the timer never starts and StopListening skips the
    // board.
    if (!VocoraIntf || !VocoraIntf->IsConnected()) {
        ResultLabel->setText(QStringLiteral("No board"));
        AddLog(QStringLiteral("The board is not connected."));
        return;
    }
    if (!VocoraIntf->StartListening(timeout, 0)) {
        ResultLabel->setText(QStringLiteral("Not listening"));
        AddLog(QStringLiteral("The board cannot listen: upload the project first."));
        return;
    }
    // Set before the timer starts; Poll and StopListening both test it.
    FListening = true;
    ResultLabel->setText(QStringLiteral("Listening\u2026"));
    AddLog(QStringLiteral("Listening; reports go over %1.").arg(intfName));
    FPoll->start();
}

void TTestForm::FormClose()
{
    StopListening();
    TCardForm::FormClose();
}

void TTestForm::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->key() != Qt::Key_F1) {
        TCardForm::keyPressEvent(AEvent);
        return;
    }
    // F1 uses the viewer given by SetHelp; without one the card makes its own on the first press
    // and keeps it for later presses.
    if (!FHelp) {
        if (!FOwnHelp)
            FOwnHelp = std::make_unique<THelp>(QStringLiteral("Vocora.chm"));
        FHelp = FOwnHelp.get();
    }
    FHelp->ShowHelp(QStringLiteral("test_card.htm"));
}

void TTestForm::StopListening()
{
    // The timer stops in every case. The board is told to stop only once, even though both
    // FormClose and the destructor call this.
    FPoll->stop();
    if (!FListening)
        return;
    FListening = false;
    if (VocoraIntf)
        VocoraIntf->StopListening();
}

void TTestForm::Poll()
{
    if (!FListening || !VocoraIntf)
        return;
    TListenEvent events[64];
    uint32_t count = 0;
    // A failed read ends listening without telling the board. Clearing FListening also keeps a
    // later StopListening from calling the board.
    if (!VocoraIntf->ReadListenEvents(events, 64, 0, &count)) {
        FListening = false;
        FPoll->stop();
        ResultLabel->setText(QStringLiteral("Board gone"));
        AddLog(QStringLiteral("The board went away; listening ended."));
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        Handle(events[i]);
}

void TTestForm::Handle(const TListenEvent &AEvent)
{
    switch (AEvent.kind) {
    case LISTEN_EVENT_PINS:
        for (int i = 0; i < 12; ++i)
            Lamps[size_t(i)]->SetOn(AEvent.pins & (1u << i));
        break;
    case LISTEN_EVENT_RECOGNISED:
        AddLog(QStringLiteral("USB: notification, index %1").arg(AEvent.index));
        break;
    case LISTEN_EVENT_HEARD: {
        // The length is capped at the size of the name array, so a larger nameSize cannot read
        // past it.
        const QString source = QString::fromUtf8(AEvent.name, std::min<int>(AEvent.nameSize, int(sizeof AEvent.name)));
        // FCommands is a QPointer, so a destroyed command list gives null here. Without a command
        // the name becomes "#" and the index, e.g. "#7".
        const TVoiceCommand *command = FCommands ? FCommands->At(AEvent.index) : nullptr;
        const QString name = command ? command->GetName() : QStringLiteral("#%1").arg(AEvent.index);
        if (AEvent.result == LISTEN_NOTHING_HEARD) {
            ResultLabel->setText(QStringLiteral("Nothing heard"));
            DistanceLabel->clear();
            // The bar is emptied, but the threshold the board reported is kept for the next
            // reading.
            DistanceBar->SetDistance(-1, AEvent.threshold);
            AddLog(QStringLiteral("%1: nothing heard").arg(source));
            break;
        }
        // A non-finite distance is shown as "none" in the labels and the log.
        const QString distance = std::isfinite(AEvent.distance) ? QString::number(AEvent.distance, 'f', 2) : QStringLiteral("none");
        const QString threshold = QString::number(AEvent.threshold, 'g', 6);
        if (AEvent.result == LISTEN_RECOGNISED) {
            ResultLabel->setText(QStringLiteral("%1 (%2)").arg(name).arg(AEvent.index));
            DistanceLabel->setText(QStringLiteral("distance %1 of at most %2").arg(distance, threshold));
        } else {
            ResultLabel->setText(QStringLiteral("not recognised"));
            // A non-negative index names the nearest command even though it was rejected.
            DistanceLabel->setText(AEvent.index >= 0
                                       ? QStringLiteral("nearest %1 at %2, above %3").arg(name, distance, threshold)
                                       : QStringLiteral("no command near"));
        }
        // The label shows the whole name where it fits, and the start of it where it does not.
        ResultLabel->setToolTip(ResultLabel->text());
        // The tooltip was set from the full text first, so it keeps the whole name after eliding.
        ResultLabel->setText(ResultLabel->fontMetrics().elidedText(ResultLabel->text(), Qt::ElideMiddle, ResultLabel->width()));
        // A non-finite distance becomes 1e30, so the bar shows a full red fill instead of being
        // emptied as a negative distance would be.
        DistanceBar->SetDistance(std::isfinite(AEvent.distance) ? AEvent.distance : 1e30, AEvent.threshold);
        QString line = QStringLiteral("%1: %2, distance %3").arg(source, AEvent.result == LISTEN_RECOGNISED ? name : QStringLiteral("not recognised"), distance);
        // Interface 1 is logged as UART and 0 as USB. Any other value adds no report bytes to the
        // line.
        if (AEvent.intf == 1)
            line += QStringLiteral(" -> UART: %1").arg(Hex(AEvent.report, AEvent.reportSize));
        else if (AEvent.intf == 0)
            line += QStringLiteral(" -> USB: %1").arg(Hex(AEvent.report, AEvent.reportSize));
        AddLog(line);
        break;
    }
    default:
        break;
    }
}
