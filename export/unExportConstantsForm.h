#pragma once

#include "model/unConstantsGenerator.h"
#include "ui/unCardForm.h"

#include <QDateTime>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class THelp;

// Writes the project's command indexes as named constants for tandoC, tandoBasic or
// tandoPascal. One instance lives as long as the program, so the chosen language and the last
// file name carry over from one showing to the next. Result 1 after Export (also when the
// save dialog was cancelled), 8 after the close button or Esc.
class TfrmExportConstants : public TCardForm
{
    Q_OBJECT
public:
    using TCommandsFunc = std::function<std::vector<TConstantsCommand>()>;
    // (caption, proposed file name, filter as the card shows it) -> the chosen name, empty when
    // cancelled.
    using TSaveFileFunc = std::function<QString(const QString &, const QString &, const QString &)>;

    explicit TfrmExportConstants(QWidget *AOwner);
    ~TfrmExportConstants() override;

    // Where the commands come from, read at each export: the project view's list in tab order.
    void SetCommandsFunc(TCommandsFunc AFunc) { FCommandsFunc = std::move(AFunc); }
    // The save-file dialog; replaceable so that the card can be driven without a platform dialog.
    void SetSaveFileFunc(TSaveFileFunc AFunc) { FSaveFileFunc = std::move(AFunc); }
    // The clock for the file's date and time lines.
    void SetNowFunc(std::function<QDateTime()> AFunc) { FNowFunc = std::move(AFunc); }
    void SetHelp(THelp *AHelp) { FHelp = AHelp; }

    TExportLanguage CurLanguage() const { return FCurLanguage; }
    // The file name chosen last (empty at first) and the filter of the last export.
    const QString &FileName() const { return FFileName; }
    const QString &Filter() const { return FFilter; }

    void CheckBoxClick(QCheckBox *ASender);
    void ExportBtnClick();

    QLabel *TitleLabel;
    QLabel *Label1;
    QCheckBox *tandoC_CB;
    QCheckBox *tandoBasic_CB;
    QCheckBox *tandoPascal_CB;
    QPushButton *ExportBtn;

signals:
    // AFileName has been written.
    void Exported(const QString &AFileName);

protected:
    void keyPressEvent(QKeyEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    static QString DefaultSaveFile(QWidget *AParent, const QString &ACaption, const QString &AFileName,
                                   const QString &AFilter);

    TExportLanguage FCurLanguage = lngC;
    QString FFileName;
    QString FFilter;
    TCommandsFunc FCommandsFunc;
    TSaveFileFunc FSaveFileFunc;
    std::function<QDateTime()> FNowFunc;
    THelp *FHelp = nullptr;
    std::unique_ptr<THelp> FOwnHelp;
};

// The program's export card, registered by the main window; nothing in this folder reads it.
extern TfrmExportConstants *frmExportConstants;
