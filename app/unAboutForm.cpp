/*
 * Builds the About card as one vertical layout on the card's dialog panel: logo, title, version,
 * licence, three link labels, credits and an Ok button on the right. A click on a link goes
 * through LinkTarget, which turns a bare e-mail address into a mailto URL before the desktop opens
 * it. Showing the card puts focus on Ok, and the Ok button or the O key set the result mrOk.
 */
#include "app/unAboutForm.h"

#include "app/unVersion.h"
#include "ui/unArt.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// The size goes to TCardForm; every widget below is parented to DialogPanel() and placed by the
// one layout.
TfrmAbout::TfrmAbout(QWidget *AOwner) : TCardForm(AOwner, QSize(331, 440))
{
    setObjectName(QStringLiteral("frmAbout"));
    auto *layout = new QVBoxLayout(DialogPanel());
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(8);

    auto *logo = new QLabel(DialogPanel());
    logo->setObjectName(QStringLiteral("AboutLogo"));
    logo->setPixmap(TArt::Pixmap(QStringLiteral(":/icons/vocora.svg"), QSize(64, 64)));
    logo->setAlignment(Qt::AlignHCenter);
    layout->addWidget(logo);

    auto *title = new QLabel(QStringLiteral("Vocora"), DialogPanel());
    title->setObjectName(QStringLiteral("AboutTitle"));
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);

    // VocoraVersion is a plain C string, so it is wrapped as Latin-1 before it is put into the
    // text.
    auto *version = new QLabel(QStringLiteral("Voice command editor, version %1").arg(QLatin1String(VocoraVersion)),
                               DialogPanel());
    version->setObjectName(QStringLiteral("AboutVersion"));
    version->setAlignment(Qt::AlignHCenter);
    layout->addWidget(version);

    auto *licence = new QLabel(QStringLiteral("Copyright \u00A9 2026 the Vocora developers.\n"
                                              "Free to use with every Vocora board.\n"
                                              "Provided as is, without warranty of any kind."),
                               DialogPanel());
    licence->setObjectName(QStringLiteral("AboutLicence"));
    licence->setAlignment(Qt::AlignHCenter);
    licence->setWordWrap(true);
    layout->addWidget(licence);
    layout->addSpacing(6);

    // Each call adds one link label to the same layout. The escaped link fills both the href and
    // the shown text, because %2 appears twice; the caption goes in unescaped.
    const auto addLink = [this, layout](const QString &AName, const QString &ACaption, const QString &ALink) {
        auto *link = new QLabel(QStringLiteral("%1: <a style=\"color:#45aeeb; text-decoration:none\" href=\"%2\">%2</a>").arg(ACaption, ALink.toHtmlEscaped()),
                                DialogPanel());
        link->setObjectName(AName);
        link->setTextFormat(Qt::RichText);
        link->setAlignment(Qt::AlignHCenter);
        // Only the mouse can follow these links; they take no keyboard focus.
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        link->setCursor(Qt::PointingHandCursor);
        // The mail label's target has no scheme, so it has to pass through LinkTarget to open as a
        // mailto URL.
        connect(link, &QLabel::linkActivated, this,
                [](const QString &href) { QDesktopServices::openUrl(LinkTarget(href)); });
        layout->addWidget(link);
    };
    addLink(QStringLiteral("WebsiteLink"), QStringLiteral("Website"), QLatin1String(WebsiteUrl));
    addLink(QStringLiteral("ForumLink"), QStringLiteral("Forum"), QLatin1String(ForumUrl));
    addLink(QStringLiteral("MailLink"), QStringLiteral("E-mail"), QLatin1String(SupportMail));
    layout->addSpacing(6);

    auto *credits = new QLabel(QStringLiteral("<b>Credits</b><br>"
                                              "Built with Qt, pugixml and GoogleTest.<br>"
                                              "Sample voices made with eSpeak NG."),
                               DialogPanel());
    credits->setObjectName(QStringLiteral("AboutCredits"));
    credits->setAlignment(Qt::AlignHCenter);
    credits->setWordWrap(true);
    layout->addWidget(credits);
    // The stretch keeps the Ok button at the bottom of the card.
    layout->addStretch(1);

    FOkButton = new QPushButton(QStringLiteral("Ok"), DialogPanel());
    FOkButton->setObjectName(QStringLiteral("OkButton"));
    FOkButton->setFixedSize(73, 30);
    connect(FOkButton, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    layout->addWidget(FOkButton, 0, Qt::AlignRight);
}

QUrl TfrmAbout::LinkTarget(const QString &ALink)
{
    if (ALink.contains(u'@') && !ALink.contains(QLatin1String("://")) && !ALink.startsWith(QLatin1String("mailto:")))
        return QUrl(QStringLiteral("mailto:") + ALink);
    return QUrl(ALink);
}

void TfrmAbout::FormShow()
{
    // The base FormShow runs first, so keyboard focus ends on Ok.
    TCardForm::FormShow();
    FOkButton->setFocus();
}

void TfrmAbout::keyPressEvent(QKeyEvent *AEvent)
{
    // Modifiers are not checked, so Shift+O or Ctrl+O also close with mrOk; every other key goes
    // to the card form.
    if (AEvent->key() == Qt::Key_O) {
        SetModalResult(mrOk);
        return;
    }
    TCardForm::keyPressEvent(AEvent);
}
