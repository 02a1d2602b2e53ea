#pragma once

#include "ui/unCardForm.h"

class QLabel;
class QPushButton;

// The About card: version, licence, links and credits.
class TfrmAbout : public TCardForm
{
    Q_OBJECT
public:
    static constexpr const char *WebsiteUrl = "https://vocora.example.org";
    static constexpr const char *ForumUrl = "https://forum.vocora.example.org";
    static constexpr const char *SupportMail = "support@vocora.example.org";

    explicit TfrmAbout(QWidget *AOwner);

    QPushButton *OkButton() const { return FOkButton; }
    // Opens a link the way the shell would; an e-mail address gets "mailto:" in front.
    static QUrl LinkTarget(const QString &ALink);

protected:
    void FormShow() override;
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    QPushButton *FOkButton;
};
