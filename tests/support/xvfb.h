// Arguments of xvfb-run for a test's own X server.
#pragma once

#include <QCoreApplication>
#include <QStringList>

// xvfb-run -a takes the first free server number from 99 up: two tests that start at the same
// moment (ctest -j) can both pick the same one, and one of them then runs on the other's server,
// which goes away with that test. The search starts instead at a number of this process's own.
inline QStringList xvfbRunArguments(const QStringList& command) {
    const qint64 first = 100 + QCoreApplication::applicationPid() % 4000;
    return QStringList{QStringLiteral("-a"), QStringLiteral("-n"), QString::number(first),
                       QStringLiteral("-s"), QStringLiteral("-screen 0 640x800x24")} +
           command;
}
