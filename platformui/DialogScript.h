#pragma once

class QObject;
class QString;

// Scripted answers for the message boxes and file dialogs of a program that a test starts as a
// process of its own, where no in-process recorder can reach them.
//
// When the environment variable KORVEX_DIALOG_SCRIPT names a file, every QMessageBox and
// QFileDialog that opens is answered from that file, one line per dialog in the order they open:
//
//   box <button>   press the box's button of that name: OK, Cancel, Yes, No, Abort, Retry, Ignore
//   file <path>    choose the path in the file dialog and confirm it
//   cancel         close the dialog as Escape does
//
// Empty lines and lines starting with '#' are skipped. A dialog whose answer is missing, of the
// other kind, names a button the box lacks or a file that must exist and does not, is closed as
// Escape does, so that a test never waits on a box nobody answers. The real Qt dialogs show and
// take the answers (the platform's native dialogs are switched off), so what the program does with
// the answer is what it does for a user: a save dialog given an existing file asks in a box of its
// own whether to replace it, and that box takes the next answer. Other dialogs (settings sheets,
// the password, job properties) are neither answered nor logged.
//
// What was asked goes to "<script>.log" (truncated at start), one line per event, written at once,
// fields separated by tabs (a tab, line feed or backslash inside a field is written \t, \n, \\):
//
//   window <title>                           a main window showed
//   box <caption> <text> <answer>            a message box (the caption it shows) and the button
//                                            pressed, or "(closed)"
//   file <title> <folder> <filters> <answer> a file dialog (filters joined by ";;") and the path
//                                            chosen, or "(closed)"
//
// Without the variable nothing is installed and the program behaves as it always does. A script
// that cannot be read is reported on standard error and every dialog is closed unanswered.
namespace platformui {

// Reads KORVEX_DIALOG_SCRIPT and, when it is set, installs the answers on the running
// QApplication for the rest of its life. Call once, after the application object exists.
// True when a script is installed. Only builds with tests read the variable; elsewhere this
// installs nothing.
bool InstallDialogScriptFromEnvironment();

// Installs the answers of the script file at `path` (log at `path` + ".log") on the running
// QApplication. The returned watcher belongs to the application; deleting it ends the answers.
QObject* InstallDialogScript(const QString& path);

} // namespace platformui
