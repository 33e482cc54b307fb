// Runs the command-line tools that the package tests drive and keeps what they printed.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs an external program to its end, blocking the caller, and returns the outcome as a plain
// value in which exitCode counts only when finished is true, which is why ok() tests both.
struct ToolRun {
    QString command;
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;

    bool ok() const { return finished && exitCode == 0; }
    // For failure messages: the command, how it ended and what it said.
    QString describe() const {
        // The arg() with several strings fills all places in one pass, so a "%1" in the tool's own
        // output is left as it is.
        return QStringLiteral("%1\n  %2\n  stdout: %3\n  stderr: %4")
            .arg(command,
                 finished ? QStringLiteral("exit code %1").arg(exitCode)
                          : QStringLiteral("did not finish"),
                 out.trimmed(), err.trimmed());
    }
};

inline ToolRun runTool(const QString& program, const QStringList& args,
                       const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                       int timeoutMs = 180000) {
    ToolRun run;
    run.command = (QStringList{program} + args).join(QLatin1Char(' '));
    QProcess proc;
    proc.setProcessEnvironment(env);
    proc.start(program, args);
    // False for a program that could not start, ran out of time or crashed; describe() reports all
    // three as "did not finish".
    run.finished = proc.waitForFinished(timeoutMs) && proc.exitStatus() == QProcess::NormalExit;
    if (!run.finished)
        proc.kill();
    run.exitCode = proc.exitCode();
    run.out = QString::fromUtf8(proc.readAllStandardOutput());
    run.err = QString::fromUtf8(proc.readAllStandardError());
    return run;
}
