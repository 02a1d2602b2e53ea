#include "export/unExportConstantsForm.h"

#include "ui/unDialogForm.h"
#include "ui/unHelp.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TfrmExportConstants *frmExportConstants = nullptr;

namespace {

QCheckBox *LanguageBox(const QString &AName, const QString &AText, int ATag, QWidget *AParent)
{
    auto *box = new QCheckBox(AText, AParent);
    box->setObjectName(AName);
    box->setProperty("Tag", ATag);
    return box;
}

// "tandoC file (*.c) | *.c" as the platform dialog takes it: the part before the bar.
QString DialogFilter(const QString &AFilter)
{
    return AFilter.section(QLatin1Char('|'), 0, 0).trimmed();
}

} // namespace

TfrmExportConstants::TfrmExportConstants(QWidget *AOwner) : TCardForm(AOwner, QSize(331, 250))
{
    setObjectName(QStringLiteral("frmExportConstants"));
    DialogPanel()->setObjectName(QStringLiteral("ExportPanel"));
    FSaveFileFunc = [this](const QString &ACaption, const QString &AFileName, const QString &AFilter) {
        return DefaultSaveFile(this, ACaption, AFileName, AFilter);
    };
    FNowFunc = [] { return QDateTime::currentDateTime(); };

    QFrame *card = DialogPanel();
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(10);

    TitleLabel = new QLabel(QStringLiteral("Export Constants"), card);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setProperty("cardTitle", true);
    column->addWidget(TitleLabel);

    Label1 = new QLabel(QStringLiteral("Please select programming language for which you whish to create a list of "
                                       "command index constants and save it to a file:"),
                        card);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    column->addWidget(Label1);

    auto *boxes = new QHBoxLayout;
    boxes->setSpacing(12);
    tandoC_CB = LanguageBox(QStringLiteral("tandoC_CB"), QStringLiteral("tandoC"), lngC, card);
    tandoBasic_CB = LanguageBox(QStringLiteral("tandoBasic_CB"), QStringLiteral("tandoBasic"), lngBasic, card);
    tandoPascal_CB = LanguageBox(QStringLiteral("tandoPascal_CB"), QStringLiteral("tandoPascal"), lngPascal, card);
    tandoC_CB->setChecked(true);
    for (QCheckBox *box : {tandoC_CB, tandoBasic_CB, tandoPascal_CB}) {
        boxes->addWidget(box);
        // The platform toggles the box before the handler sees the click; the handler then
        // leaves the clicked one as the only one checked (a double click is two clicks).
        connect(box, &QCheckBox::clicked, this, [this, box] { CheckBoxClick(box); });
        box->installEventFilter(this);
    }
    boxes->addStretch(1);
    column->addLayout(boxes);
    column->addStretch(1);

    ExportBtn = new QPushButton(QStringLiteral("Export"), card);
    ExportBtn->setObjectName(QStringLiteral("ExportBtn"));
    ExportBtn->setFixedSize(96, 32);
    ExportBtn->setAutoDefault(false);
    column->addWidget(ExportBtn, 0, Qt::AlignRight);
    connect(ExportBtn, &QPushButton::clicked, this, [this] {
        ExportBtnClick();
        SetModalResult(mrOk);
    });
    CloseButton()->raise();
}

TfrmExportConstants::~TfrmExportConstants() = default;

QString TfrmExportConstants::DefaultSaveFile(QWidget *AParent, const QString &ACaption, const QString &AFileName,
                                             const QString &AFilter)
{
    // Shown without an owner, as the project's file dialogs are, so that none of the card's dark
    // and fading look reaches it (its labels would be light on light), but modal and centred
    // over the window. No default extension, and an existing file is replaced without a
    // further question.
    QFileDialog dialog(nullptr, ACaption, AFileName, DialogFilter(AFilter));
    dialog.setObjectName(QStringLiteral("ExportConstantsDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.adjustSize();
    QWidget *window = AParent ? AParent->window() : nullptr;
    if (window)
        dialog.move(window->geometry().center() - QPoint(dialog.width() / 2, dialog.height() / 2));
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // A dialog without an owner gives the keyboard back to nobody: the window takes it again.
    if (window)
        window->activateWindow();
    return accepted ? dialog.selectedFiles().constFirst() : QString();
}

void TfrmExportConstants::CheckBoxClick(QCheckBox *ASender)
{
    FCurLanguage = TExportLanguage(ASender->property("Tag").toInt());
    for (QCheckBox *box : {tandoC_CB, tandoBasic_CB, tandoPascal_CB})
        box->setChecked(box == ASender);
}

void TfrmExportConstants::ExportBtnClick()
{
    // A later checked box overrides an earlier one.
    if (tandoC_CB->isChecked())
        FFilter = ConstantsGenerator::FileFilter(lngC);
    if (tandoBasic_CB->isChecked())
        FFilter = ConstantsGenerator::FileFilter(lngBasic);
    if (tandoPascal_CB->isChecked())
        FFilter = ConstantsGenerator::FileFilter(lngPascal);

    // The name chosen last time, without its extension.
    QString proposed = FFileName;
    const QString suffix = QFileInfo(proposed).suffix();
    if (!suffix.isEmpty())
        proposed.chop(suffix.size() + 1);
    const QString chosen = FSaveFileFunc ? FSaveFileFunc(QString(), proposed, FFilter) : QString();
    if (chosen.isEmpty())
        return;
    FFileName = chosen;

    const std::vector<TConstantsCommand> commands = FCommandsFunc ? FCommandsFunc() : std::vector<TConstantsCommand>{};
    const QDateTime now = FNowFunc ? FNowFunc() : QDateTime::currentDateTime();
    const QByteArray text = ConstantsGenerator::FileText(FCurLanguage, chosen, commands,
                                                         ConstantsGenerator::DateText(now.date()),
                                                         ConstantsGenerator::TimeText(now.time()));
    QString error;
    if (ConstantsGenerator::WriteFile(chosen, text, &error)) {
        emit Exported(chosen);
    } else if (DialogForm) {
        // A file left as it was, and the reason shown, rather than an error escaping the event
        // loop.
        DialogForm->SetDialog(QStringLiteral("Export failed"),
                              QStringLiteral("The file \"%1\" could not be written:\r\n%2")
                                  .arg(QDir::toNativeSeparators(chosen), error),
                              {dbOK});
        DialogForm->exec();
    }
}

void TfrmExportConstants::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->key() == Qt::Key_F1) {
        if (!FHelp) {
            if (!FOwnHelp)
                FOwnHelp = std::make_unique<THelp>(QStringLiteral("Vocora.chm"));
            FHelp = FOwnHelp.get();
        }
        FHelp->ShowHelp(QStringLiteral("export_constants.htm"));
        return;
    }
    TCardForm::keyPressEvent(AEvent);
}

bool TfrmExportConstants::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // Enter on a language box exports, as the Export button does.
    if (AEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(AEvent)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter)
            && (AWatched == tandoC_CB || AWatched == tandoBasic_CB || AWatched == tandoPascal_CB)) {
            ExportBtnClick();
            SetModalResult(mrOk);
            return true;
        }
    }
    return TCardForm::eventFilter(AWatched, AEvent);
}
