#pragma once

class QApplication;
class QString;
class QWidget;

// The program's font, for the whole application.
void ApplyVocoraLook(QApplication &AApp);
// The dark style sheet. It is set on our own top-level windows only (ApplyVocoraStyle), so
// that the platform's dialogs (the folder picker) keep their own readable look.
const QString &VocoraStyleSheet();
void ApplyVocoraStyle(QWidget *AWindow);
