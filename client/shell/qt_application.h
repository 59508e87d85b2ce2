#pragma once
// The program's application object. An exception that leaves an event handler would
// otherwise unwind through Qt's event loop (which does not allow it) and end the program;
// here it ends only that handler and is shown like any other caught failure.
#include <QApplication>

namespace orufax {

class Dialogs;

class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    // Where caught failures are shown; until it is set they go to standard error only.
    void SetDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    Dialogs* dialogs_ = nullptr;
};

// What every start sets on the application before a window exists: Qt's own texts in
// Korean (standard buttons, the file dialog), the program's style, and the installed
// Korean fonts in place of the Windows fonts the windows are drawn with.
void PrepareApplication(QApplication& app);

// A Windows font's family (굴림, 굴림체) as this system has it: itself where it is
// installed, else the first of its substitutes that is. Naming an installed family spares
// the font matcher a search of every font for the missing one, for each size and weight
// of it that a window on the screen at start uses.
QString InstalledFontFamily(const QString& family);

}  // namespace orufax
