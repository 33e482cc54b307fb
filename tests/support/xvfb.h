// Starting a program under a test's own X server.
#pragma once

#include <QCoreApplication>
#include <QStringList>

// The arguments of xvfb-run that start `program` on a server of its own. A shell writes its pid
// (the program's, as it then becomes the program), the display and the X authority file to
// `factsFile`, one per line, for the test to reach the window with.
//
// xvfb-run -a takes the first free server number from 99 up: two tests that start at the same
// moment (ctest -j) can both pick the same one, and one of them then runs on the other's server,
// which goes away with that test. The search starts instead at a number of this process's own.
inline QStringList xvfbRunArguments(const QString& factsFile, const QString& program) {
    const qint64 first = 100 + QCoreApplication::applicationPid() % 4000;
    const QString script =
        QStringLiteral("printf '%s\\n%s\\n%s\\n' \"$$\" \"$DISPLAY\" \"$XAUTHORITY\" > '%1'; "
                       "exec '%2'")
            .arg(factsFile, program);
    return {QStringLiteral("-a"),
            QStringLiteral("-n"),
            QString::number(first),
            QStringLiteral("-s"),
            QStringLiteral("-screen 0 640x800x24"),
            QStringLiteral("sh"),
            QStringLiteral("-c"),
            script};
}
