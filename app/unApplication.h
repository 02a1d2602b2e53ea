#pragma once

// The program: single-instance check, look, main window, event loop. Returns the exit code.
int RunVocora(int argc, char **argv);
