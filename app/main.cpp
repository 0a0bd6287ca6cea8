/*
 * Builds the application object and returns InitInstance's result as exit status.
 */
#include "app/CEditorApp.h"

int main(int argc, char** argv) {
    CEditorApp app(argc, argv);
    return app.InitInstance();
}
