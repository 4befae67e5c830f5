/*
 * Answers message boxes and file dialogs from a script file for tests. ReadAnswers turns each line
 * into an Answer, and a DialogScript installed as an application-wide event filter takes them in
 * order as the dialogs show. Each dialog and its answer go as one tab-separated line to the
 * script's path with ".log" appended. A dialog met after the last answer, or given an answer of
 * the other kind, closes unanswered and is logged as "(closed)".
 */
#include "platformui/DialogScript.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace platformui {

namespace {

constexpr const char* kScriptVariable = "KORVEX_DIALOG_SCRIPT";
constexpr const char* kClosed = "(closed)";
// The file dialog's field for the file name (Qt's own name for it).
constexpr const char* kNameField = "fileNameEdit";

struct Answer {
    enum Kind { Box, File, Cancel } kind = Cancel;
    QString value;
};

// Backslashes are doubled first, so those the later replacements add stay single; escaping keeps a
// tab or newline inside a field from splitting the log line.
QString Escaped(QString field) {
    field.replace('\\', "\\\\");
    field.replace('\t', "\\t");
    field.replace('\n', "\\n");
    return field;
}

bool StandardButtonNamed(const QString& name, QMessageBox::StandardButton& button) {
    // Matched without letter case, so "yes" picks Yes.
    static const std::pair<const char*, QMessageBox::StandardButton> names[] = {
        {"OK", QMessageBox::Ok},         {"Cancel", QMessageBox::Cancel},
        {"Yes", QMessageBox::Yes},       {"No", QMessageBox::No},
        {"Abort", QMessageBox::Abort},   {"Retry", QMessageBox::Retry},
        {"Ignore", QMessageBox::Ignore},
    };
    for (const auto& [text, id] : names) {
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) {
            button = id;
            return true;
        }
    }
    return false;
}

// Watches every window that shows and answers the boxes and file dialogs in turn.
class DialogScript : public QObject {
public:
    DialogScript(std::deque<Answer> answers, const QString& logPath)
        : QObject(QCoreApplication::instance()), m_answers(std::move(answers)),
          m_log(std::fopen(QFile::encodeName(logPath).constData(), "w")) {
        if (!m_log)
            std::fprintf(stderr, "%s: cannot write %s\n", kScriptVariable,
                         QFile::encodeName(logPath).constData());
    }
    ~DialogScript() override {
        if (m_log)
            std::fclose(m_log);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow())
            return false;
        // Answered once the dialog's own event loop runs.
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            // The box is the timer's context, so the call is dropped if the box is gone before it
            // fires.
            QTimer::singleShot(0, box, [this, box] { AnswerBox(*box); });
        } else if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
            QTimer::singleShot(0, dialog, [this, dialog] { AnswerFile(*dialog); });
        } else if (qobject_cast<QMainWindow*>(widget)) {
            Log({"window", widget->windowTitle()});
        }
        return false;
    }

private:
    // The next answer when it is of the kind asked for; a cancel is taken by either kind.
    bool Next(Answer::Kind kind, Answer& answer) {
        if (m_answers.empty())
            return false;
        answer = m_answers.front();
        m_answers.pop_front();
        // An answer of the wrong kind is still taken off the list, so the next dialog gets the
        // next line: the script stays in step.
        return answer.kind == kind || answer.kind == Answer::Cancel;
    }

    void AnswerBox(QMessageBox& box) {
        // The box may have closed before the timer fired; no answer is taken then.
        if (!box.isVisible())
            return;
        Answer answer;
        QMessageBox::StandardButton id = QMessageBox::NoButton;
        QAbstractButton* button = nullptr;
        // A box without the named button gets a null button, so it is logged as closed and
        // rejected; its answer is still used up.
        if (Next(Answer::Box, answer) && answer.kind == Answer::Box &&
            StandardButtonNamed(answer.value, id))
            button = box.button(id);
        Log({"box", box.windowTitle(), box.text(), button ? answer.value : kClosed});
        if (button)
            button->click();
        else
            box.reject();
    }

    void AnswerFile(QFileDialog& dialog) {
        if (!dialog.isVisible())
            return;
        Answer answer;
        bool take = Next(Answer::File, answer) && answer.kind == Answer::File;
        const QFileDialog::FileMode mode = dialog.fileMode();
        const bool mustExist = mode == QFileDialog::ExistingFile ||
                               mode == QFileDialog::ExistingFiles || mode == QFileDialog::Directory;
        // Qt would ask about a missing file in a box of its own; the script closes instead.
        if (take && mustExist && !QFileInfo::exists(answer.value))
            take = false;
        Log({"file", dialog.windowTitle(), dialog.directory().absolutePath(),
             dialog.nameFilters().join(";;"), take ? answer.value : kClosed});
        if (take) {
            dialog.selectFile(answer.value);
            // selectFile leaves the name field alone while it has the focus: the path goes
            // there as typed, and the dialog checks and takes what the field says.
            if (auto* field = dialog.findChild<QLineEdit*>(kNameField))
                field->setText(answer.value);
            // The dialog's own accept runs here and may keep the dialog open when it does not take
            // the name.
            static_cast<QDialog&>(dialog).accept();
        }
        // Rejects both a dialog given no answer and one that kept itself open after accept.
        if (dialog.isVisible())
            dialog.reject();
    }

    void Log(const QStringList& fields) {
        if (!m_log)
            return;
        QStringList escaped;
        for (const QString& field : fields)
            escaped << Escaped(field);
        const QByteArray line = (escaped.join('\t') + '\n').toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), m_log);
        // Flushed per line, so the log holds every answer given even if the program ends abruptly.
        std::fflush(m_log);
    }

    std::deque<Answer> m_answers;
    std::FILE* m_log;
};

std::deque<Answer> ReadAnswers(const QString& path, bool& ok) {
    std::deque<Answer> answers;
    QFile file(path);
    ok = file.open(QIODevice::ReadOnly | QIODevice::Text);
    if (!ok)
        return answers;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Example: "box  Yes" gives the word "box" and, once trimmed, the rest "Yes"; "file /tmp/a
        // b.txt" keeps the blank inside the path.
        const QString word = line.section(' ', 0, 0);
        const QString rest = line.section(' ', 1).trimmed();
        if (word == "box")
            answers.push_back({Answer::Box, rest});
        else if (word == "file")
            answers.push_back({Answer::File, rest});
        else
            answers.push_back({Answer::Cancel, {}}); // "cancel", or a line nobody understands
    }
    return answers;
}

} // namespace

bool InstallDialogScriptFromEnvironment() {
#ifdef KORVEX_TEST_HOOKS
    const char* variable = std::getenv(kScriptVariable);
    // The filter is installed on the application object, so there must be one.
    if (!variable || !*variable || !QCoreApplication::instance())
        return false;
    InstallDialogScript(QFile::decodeName(variable));
    return true;
#else
    // Without the test hooks the variable is never read.
    return false;
#endif
}

QObject* InstallDialogScript(const QString& path) {
    bool ok = false;
    std::deque<Answer> answers = ReadAnswers(path, ok);
    // An empty list still installs the script, so every dialog is closed and logged.
    if (!ok)
        std::fprintf(stderr, "%s: cannot read %s; every dialog closes unanswered\n",
                     kScriptVariable, QFile::encodeName(path).constData());
    // Native dialogs are out of the program's reach.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Parented to the application, it lives until the application ends; destroying the returned
    // object also removes it as a filter.
    auto* script = new DialogScript(std::move(answers), path + ".log");
    QCoreApplication::instance()->installEventFilter(script);
    return script;
}

} // namespace platformui
