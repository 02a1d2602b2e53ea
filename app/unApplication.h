#pragma once

class QApplication;

// The program: single-instance check, look, main window, event loop. Returns the exit code.
int RunVocora(int argc, char **argv);
// Loads the shared dark style sheet and the font into AApp.
void ApplyVocoraLook(QApplication &AApp);
