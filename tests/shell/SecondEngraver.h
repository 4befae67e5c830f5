#pragma once

// The walk's second engraver (the program walk_second_engraver beside the test program): a
// manager of an installation of its own on a simulated engraver of its own, on a line without
// faults, in a process of its own (the transport is one a process). A plate file sent to it
// burns alone; the commands its engraver executed come back in a file. Answers are waited for
// with deadlines.
#include "TempDir.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>
#include <vector>

namespace kxwalk {

class SecondEngraver {
public:
    static constexpr int kStartDeadlineMs = 120000;
    static constexpr int kBurnDeadlineMs = 180000;
    static constexpr int kQuickTimerMs = 10;

    // Its installation in `dir`: the program folder's files and the settings file of the
    // installation `from`, before a program has started there (which writes its folders into the
    // settings file). Empty when it is made; the reason where not.
    static std::string Install(const std::filesystem::path& from,
                               const std::filesystem::path& dir) {
        namespace fs = std::filesystem;
        std::error_code error;
        fs::create_directories(dir / "win", error);
        fs::create_directories(dir / "data", error);
        for (const char* file : {"english.ini", "KORVEX.INI", "win/KORVEX5.INI"})
            if (!fs::copy_file(from / file, dir / file, fs::copy_options::overwrite_existing,
                               error))
                return std::string("its installation: ") + file + ": " + error.message();
        // Its frame timer as quick as the settings take it: only what it burns counts.
        std::string settings = kxtest::ReadFile(dir / "win/KORVEX5.INI");
        const std::string key = "TimerIntervall=";
        const size_t at = settings.find(key);
        if (at == std::string::npos)
            return "no TimerIntervall in its settings";
        settings.replace(at, settings.find('\n', at) - at, key + std::to_string(kQuickTimerMs));
        kxtest::WriteFile(dir / "win/KORVEX5.INI", settings);
        return {};
    }
    // Started for protocol type `type` on its installation in `dir`; it connects while the
    // caller goes on. Empty when it started; the reason where not.
    std::string Start(int type, const std::filesystem::path& dir) {
        namespace fs = std::filesystem;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KORVEX_PROGDIR", QString::fromStdString(dir.string()));
        environment.insert("KORVEX_WINDIR", QString::fromStdString((dir / "win").string()));
        environment.insert("XDG_DATA_HOME", QString::fromStdString((dir / "data").string()));
        environment.remove("KORVEX_COM9");
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const fs::path program =
            fs::read_symlink("/proc/self/exe").parent_path() / "walk_second_engraver";
        m_process.start(QString::fromStdString(program.string()), {QString::number(type)});
        if (!m_process.waitForStarted(kStartDeadlineMs))
            return "not started: " + m_process.errorString().toStdString();
        return {};
    }

    // The plate file to be burnt alone with the job files of those folders, the executed
    // commands into `output`; it burns while the caller goes on (Burnt tells the end). Empty
    // when it was asked; the reason where not.
    std::string Burn(const std::string& plate, const std::string& output,
                     const std::vector<std::string>& folders) {
        std::string request = "burn " + plate + " " + output;
        for (const std::string& folder : folders)
            request += " " + folder;
        request += "\n";
        m_process.write(request.c_str());
        if (!m_process.waitForBytesWritten(kBurnDeadlineMs))
            return "the request was not written";
        return {};
    }
    // Until the plate last asked for has burnt. Empty when it did; the reason where not (it
    // tells why it did not connect, too).
    std::string Burnt() {
        std::string answer = Answer(kBurnDeadlineMs);
        if (answer == "ready")
            answer = Answer(kBurnDeadlineMs);
        return answer == "burnt" ? "" : answer;
    }

    // Ended as asked; empty when it ended cleanly, the reason where not.
    std::string End() {
        if (m_process.state() == QProcess::NotRunning)
            return "it had ended";
        m_process.write("quit\n");
        m_process.waitForBytesWritten(kStartDeadlineMs);
        if (!m_process.waitForFinished(kStartDeadlineMs)) {
            m_process.kill();
            m_process.waitForFinished(kStartDeadlineMs);
            return "it did not end";
        }
        if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
            return "it ended with " + std::to_string(m_process.exitCode());
        return {};
    }

private:
    // The next line it answers.
    std::string Answer(int deadlineMs) {
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning)
                return "it ended";
            if (!m_process.waitForReadyRead(deadlineMs))
                return "no answer";
        }
        return m_process.readLine().trimmed().toStdString();
    }

    QProcess m_process;
};

} // namespace kxwalk
