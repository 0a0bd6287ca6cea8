#pragma once
// The application object: parses the command line, shows the editor window
// and runs until that window closes.

#include <QApplication>

class CEditorApp : public QApplication {
public:
    CEditorApp(int& argc, char** argv);

    // Start-up: the window, then the image named on the command line, if any.
    int InitInstance();
};
