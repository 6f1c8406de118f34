#include "Win32/Sb/Shell/SBWindow.h"

// Until the produce wizard joins the program, producing goes straight to
// the settings as they stand: the default output file.
INT CSBWindow::RunProduceWizard() { return IDOK; }
