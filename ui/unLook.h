#pragma once

class QApplication;

// Loads the shared dark style sheet and the font into AApp.
void ApplyVocoraLook(QApplication &AApp);
