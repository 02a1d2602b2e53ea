/*
 * Shows the commands of an import file in a checkable list and marks each ticked one that may be
 * confused with a project command or another ticked one. It also runs the import as a short
 * sequence of dialogs. ImportFrom drives everything: StoreProjectCommands must come before
 * SetSource, because SetSource's CompareSource measures the source templates against the stored
 * project templates. ShowSoundsAlike reads the cached distances every time a tick changes, so
 * untick-driven updates need no new comparison. After the list is accepted, the name, word-length
 * and length-limit checks may each stop the import before the target's AppendCommands is called.
 */
#include "views/unImportForm.h"

#include "model/unProject.h"
#include "model/unProjectSettings.h"
#include "model/unSoundsAlike.h"
#include "ui/unDialogForm.h"
#include "views/unVoiceCommandForm.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {
const QString Caption = QStringLiteral("Import commands");
// A command that sounds like another, in the list: the colour of the card's warning text.
const QColor SoundsLikeColor{0xff, 0xb7, 0x4d};

// The result is built from the array's data pointer and size. Each array must therefore stay alive
// and unchanged while the result is used. CompareSource passes both results straight into the
// commandcheck calls.
commandcheck::TTemplateBytes Bytes(const QByteArray &ATemplate)
{
    return {reinterpret_cast<const uint8_t *>(ATemplate.constData()), size_t(ATemplate.size())};
}

std::vector<commandcheck::TTemplateBytes> Bytes(const std::vector<QByteArray> &ATemplates)
{
    std::vector<commandcheck::TTemplateBytes> bytes;
    bytes.reserve(ATemplates.size());
    for (const QByteArray &t : ATemplates)
        bytes.push_back(Bytes(t));
    return bytes;
}
} // namespace

TImportForm::TImportForm(QWidget *AOwner) : TCardForm(AOwner, QSize(331, 420))
{
    setObjectName(QStringLiteral("ImportForm"));
    setAccessibleName(QStringLiteral("Import Commands"));
    DialogPanel()->setObjectName(QStringLiteral("ImportPanel"));
    QFrame *card = DialogPanel();
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(10);

    TitleLabel = new QLabel(QStringLiteral("Import Commands"), card);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setProperty("cardTitle", true);
    column->addWidget(TitleLabel);

    SourceLabel = new QLabel(card);
    SourceLabel->setObjectName(QStringLiteral("SourceLabel"));
    SourceLabel->setWordWrap(true);
    column->addWidget(SourceLabel);

    CommandList = new QTreeWidget(card);
    CommandList->setObjectName(QStringLiteral("CommandList"));
    CommandList->setColumnCount(3);
    CommandList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Length"), QStringLiteral("Index")});
    CommandList->setRootIsDecorated(false);
    CommandList->setUniformRowHeights(true);
    // With selection off, only the check boxes take input, and they decide what is imported.
    CommandList->setSelectionMode(QAbstractItemView::NoSelection);
    CommandList->header()->setStretchLastSection(false);
    CommandList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    CommandList->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    CommandList->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    column->addWidget(CommandList, 1);

    SoundsLikeLabel = new QLabel(card);
    SoundsLikeLabel->setObjectName(QStringLiteral("SoundsLikeLabel"));
    SoundsLikeLabel->setProperty("warningLabel", true);
    SoundsLikeLabel->setWordWrap(true);
    SoundsLikeLabel->setTextFormat(Qt::PlainText);  // names are the user's text, never markup
    // The label stays hidden until ShowSoundsAlike has a warning to show.
    SoundsLikeLabel->hide();
    column->addWidget(SoundsLikeLabel);

    ImportBtn = new QPushButton(QStringLiteral("Import"), card);
    ImportBtn->setObjectName(QStringLiteral("ImportBtn"));
    ImportBtn->setFixedSize(96, 32);
    ImportBtn->setAutoDefault(false);
    column->addWidget(ImportBtn, 0, Qt::AlignRight);
    connect(ImportBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    // Nothing ticked, nothing to import.
    connect(CommandList, &QTreeWidget::itemChanged, this, [this] {
        // Chosen() reads the current tick states, so the button follows every tick made by the
        // user.
        ImportBtn->setEnabled(!Chosen().empty());
        // An unticked command no longer comes in: nothing sounds like it any more.
        ShowSoundsAlike();
    });
    // The close button is raised above the card's layout so that the widgets added later do not
    // cover it.
    CloseButton()->raise();
}

void TImportForm::SetSource(const TImportSource &ASource)
{
    SourceLabel->setText(QStringLiteral("Commands of %1 (words of %2):")
                             .arg(QFileInfo(ASource.FileName).fileName(), WordLengthText(ASource.WordLengthMs)));
    // setCheckState and clear would otherwise fire itemChanged for each row, which runs
    // ShowSoundsAlike before the new names and distances exist.
    const QSignalBlocker quiet(CommandList);
    CommandList->clear();
    for (const auto &command : ASource.Commands) {
        auto *item = new QTreeWidgetItem(CommandList, {command->GetName(), TVoiceCommandForm::LengthText(command->GetLength()) + QStringLiteral(" s"),
                                                       QString::number(command->GetVIndex())});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    // All rows start ticked, so the button is enabled exactly when there is a command.
    ImportBtn->setEnabled(!ASource.Commands.empty());
    FSourceNames.clear();
    FSourceTemplates.clear();
    // These lists run parallel to the rows, in the same order. ShowSoundsAlike checks their sizes
    // before using them.
    for (const auto &command : ASource.Commands) {
        FSourceNames.append(command->GetName());
        FSourceTemplates.push_back(command->GetVoicePattern());
    }
    CompareSource();
    ShowSoundsAlike();
}

void TImportForm::StoreProjectCommands(const QStringList &ANames, std::vector<QByteArray> ATemplates, double AThreshold)
{
    FProjectNames = ANames;
    FProjectTemplates = std::move(ATemplates);
    // A template without a name (a project that gave fewer names) is left out.
    FProjectTemplates.resize(std::min(FProjectTemplates.size(), size_t(FProjectNames.size())));
    FThreshold = AThreshold;
}

void TImportForm::SetProjectCommands(const QStringList &ANames, std::vector<QByteArray> ATemplates, double AThreshold)
{
    StoreProjectCommands(ANames, std::move(ATemplates), AThreshold);
    CompareSource();
    ShowSoundsAlike();
}

void TImportForm::CompareSource()
{
    const auto source = Bytes(FSourceTemplates);
    // ShowSoundsAlike reads FToProject row by row: source i against project j at i * project count
    // + j.
    FToProject = commandcheck::Distances(source, Bytes(FProjectTemplates));
    FAmongSource = commandcheck::Check(source);
}

void TImportForm::ShowSoundsAlike()
{
    // The import warnings always use the default margin, whatever margin the heat map shows.
    const double limit = commandcheck::RiskLimit(FThreshold, commandcheck::DEFAULT_MARGIN);
    const int rows = CommandList->topLevelItemCount();
    const size_t projectCount = FProjectTemplates.size();
    // When these sizes disagree with the list, no row gets a warning, instead of reading past the
    // stored distances.
    const bool compared = FSourceNames.size() == rows && FAmongSource.Count() == rows
                          && FToProject.size() == size_t(rows) * projectCount;
    std::vector<bool> ticked(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
        ticked[size_t(i)] = CommandList->topLevelItem(i)->checkState(0) == Qt::Checked;

    FWarnings.clear();
    QStringList shown;
    // The item's setData calls emit itemChanged, which would re-enter this method through the
    // constructor's connection.
    const QSignalBlocker quiet(CommandList);  // marking a row is no change of its tick
    for (int i = 0; i < rows; ++i) {
        // The nearest within the limit among the project's commands and the other ticked ones;
        // on a tie the project's, then the one higher in the list.
        double best = voicematch::NO_MATCH;
        QString other;
        if (compared && ticked[size_t(i)]) {
            for (size_t j = 0; j < projectCount; ++j) {
                const double d = FToProject[size_t(i) * projectCount + j];
                // The project's commands are searched first, and only a strictly smaller distance
                // replaces a match. A tie therefore keeps the project's command, then the earlier
                // row.
                if (d <= limit && d < best) {
                    best = d;
                    other = FProjectNames[qsizetype(j)];
                }
            }
            for (int k = 0; k < rows; ++k) {
                const double d = FAmongSource.At(i, k);
                // Unticked rows are never candidates, and an unticked row itself gets no warning,
                // because the outer check skips it.
                if (k != i && ticked[size_t(k)] && d <= limit && d < best) {
                    best = d;
                    other = FSourceNames[k];
                }
            }
        }
        // A null other means no command came within the limit. FWarnings still gets an empty
        // entry, so its index matches the row.
        const QString warning = other.isNull() ? QString() : SoundsLikeWarning(other, best, FThreshold);
        FWarnings.append(warning);
        QTreeWidgetItem *item = CommandList->topLevelItem(i);
        for (int c = 0; c < CommandList->columnCount(); ++c) {
            item->setToolTip(c, warning);
            // A null QVariant clears the colour that an earlier call gave the row.
            item->setData(c, Qt::ForegroundRole, warning.isEmpty() ? QVariant() : QVariant(QBrush(SoundsLikeColor)));
        }
        if (!warning.isEmpty())
            shown.append(QStringLiteral("%1: %2").arg(FSourceNames[i], warning));
    }
    if (shown.isEmpty()) {
        SoundsLikeLabel->clear();
        SoundsLikeLabel->hide();
        return;
    }
    QString text = shown.first();
    if (shown.size() > 1)
        text += QStringLiteral(" (%1 more marked in the list)").arg(shown.size() - 1);
    SoundsLikeLabel->setText(text);
    SoundsLikeLabel->setToolTip(shown.join(QLatin1Char('\n')));
    SoundsLikeLabel->show();
}

QString TImportForm::SoundsLikeText(int ARow) const
{
    // value() returns an empty string for a row out of range.
    return FWarnings.value(ARow);
}

std::vector<int> TImportForm::Chosen() const
{
    std::vector<int> chosen;
    for (int i = 0; i < CommandList->topLevelItemCount(); ++i)
        if (CommandList->topLevelItem(i)->checkState(0) == Qt::Checked)
            chosen.push_back(i);
    return chosen;
}

QString TImportForm::NamesTakenQuestion(const QStringList &AImported, const QStringList &AExisting)
{
    QStringList taken;
    QStringList known = AExisting;
    for (const QString &name : AImported) {
        const auto same = [&name](const QString &AOther) {
            // The comparison ignores surrounding spaces and case: " lights on" matches an existing
            // "Lights On".
            return AOther.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0;
        };
        const auto hit = std::find_if(known.cbegin(), known.cend(), same);
        // known grows with each imported name, so two imported names that match each other are
        // also reported. The any_of check keeps a name from being listed twice. The list keeps the
        // spelling that was found first, not the imported one.
        if (hit != known.cend() && !std::any_of(taken.cbegin(), taken.cend(), same))
            taken.append(*hit);
        known.append(name);
    }
    if (taken.isEmpty())
        return QString();
    if (taken.size() == 1)
        return QStringLiteral("A command named \"%1\" exists. Keep both?").arg(taken.first());
    return QStringLiteral("Commands named \"%1\" exist. Keep both?").arg(taken.join(QStringLiteral("\", \"")));
}

void TImportForm::Tell(const QString &AMessage)
{
    // Without a dialog form, the message is dropped and the caller continues as if it had been
    // seen.
    if (!DialogForm)
        return;
    DialogForm->SetDialog(Caption, AMessage, {dbOK});
    DialogForm->exec();
}

bool TImportForm::ImportFrom(const QString &AFileName, IImportTarget &ATarget)
{
    const QString shown = QFileInfo(AFileName).fileName();
    try {
        const TImportSource source = ReadImportSource(AFileName);
        if (source.Commands.empty()) {
            Tell(QStringLiteral("\"%1\" has no voice commands to import.").arg(shown));
            return false;
        }
        // This runs before SetSource, whose comparison needs the project's templates and
        // threshold.
        StoreProjectCommands(ATarget.CommandNames(), ATarget.CommandTemplates(), ATarget.AcceptanceThreshold());
        SetSource(source);
        std::vector<int> chosen;
        // A No to the question about names in use goes back to the list, to untick them.
        for (bool asked = true; asked;) {
            // exec() returns mrOk only through the Import button.
            if (exec() != mrOk)
                return false;
            chosen = Chosen();
            if (chosen.empty())
                return false;
            QStringList names;
            for (const int i : chosen)
                names.append(source.Commands[size_t(i)]->GetName());
            const QString question = NamesTakenQuestion(names, ATarget.CommandNames());
            // The loop ends when there is no clash, when no dialog form exists, or when the user
            // answers Yes. A No shows the list again with the ticks as they were.
            asked = !question.isEmpty() && DialogForm;
            if (asked) {
                DialogForm->SetDialog(Caption, question, {dbYes, dbNo});
                asked = DialogForm->exec() != mrYes;
            }
        }

        // A template is computed for one word length: on another it may be recognised worse.
        const int32_t target = ATarget.WordLengthMs();
        if (source.WordLengthMs != target && DialogForm) {
            DialogForm->SetDialog(Caption,
                                  QStringLiteral("The commands of \"%1\" were recorded with words of %2; this project "
                                                 "uses %3. They may be recognised less well. Import them anyway?")
                                      .arg(shown, WordLengthText(source.WordLengthMs), WordLengthText(target)),
                                  {dbYes, dbNo});
            if (DialogForm->exec() != mrYes)
                return false;
        }

        // Each chosen command is checked against the limit derived from both word lengths. The
        // ones refused are reported together rather than one by one.
        const int32_t limit = ImportWordLimitMs(target, ATarget.BoardWordLengthLimitMs());
        std::vector<const TVoiceCommand *> fitting;
        QStringList refusals;
        for (const int i : chosen) {
            const TVoiceCommand &command = *source.Commands[size_t(i)];
            const QString refusal = ImportRefusal(command, limit);
            if (refusal.isEmpty())
                fitting.push_back(&command);
            else
                refusals.append(refusal);
        }
        if (!refusals.isEmpty())
            Tell((fitting.empty() ? QStringLiteral("Nothing was imported. ") : QStringLiteral("Not imported: "))
                 + refusals.join(QLatin1Char(' ')));
        if (fitting.empty())
            return false;

        // The count is read before AppendCommands changes it and is handed to ImportedCommands.
        const int first = ATarget.CommandCount();
        const QString text = fitting.size() == 1
                                 ? QStringLiteral("Import command %1").arg(fitting.front()->GetName())
                                 : QStringLiteral("Import %1 commands").arg(fitting.size());
        ATarget.AppendCommands(ImportedCommands(fitting, first), text);
        return true;
    } catch (const std::exception &AError) {
        // Nothing escapes into the event loop: the user's project stays as it was.
        Tell(QStringLiteral("\"%1\" cannot be imported: %2").arg(shown, QString::fromUtf8(AError.what())));
        return false;
    }
}
