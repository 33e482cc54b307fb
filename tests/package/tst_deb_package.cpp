// The Debian package as a user gets it: built by CPack from the finished build, its contents and
// dependencies, and the program unpacked from it started under Xvfb until its first frame, with
// every file it then has mapped coming from a package that its dependencies bring in.
#include "package/tool_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QString arch() {
    return runTool(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed();
}

// "libqt6core6 (>= 6.4.2), a | b" -> the names, alternatives included.
QStringList relationNames(const QString& field) {
    QStringList names;
    for (const QString& alternative : field.split(QRegularExpression(QStringLiteral("[,|]")))) {
        const QString name =
            alternative.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0);
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

// Which installed package owns each path; paths that no package owns are left out. Debian 12
// still registers some libraries under /lib while the loader maps them from /usr/lib.
QHash<QString, QString> owners(const QStringList& paths) {
    QHash<QString, QString> found;
    auto ask = [&](const QStringList& query, const QHash<QString, QString>& askedFor) {
        if (query.isEmpty())
            return;
        const ToolRun run =
            runTool(QStringLiteral("dpkg"), QStringList{QStringLiteral("-S")} + query);
        for (const QString& line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("diversion ")))
                continue;
            const qsizetype sep = line.indexOf(QLatin1String(": /"));
            if (sep < 0)
                continue;
            const QString path = line.mid(sep + 2);
            const QString package =
                line.left(sep).section(QLatin1Char(','), 0, 0).section(QLatin1Char(':'), 0, 0);
            found.insert(askedFor.value(path, path), package.trimmed());
        }
    };
    ask(paths, {});
    QStringList retry;
    QHash<QString, QString> original;
    for (const QString& p : paths)
        if (!found.contains(p) && p.startsWith(QLatin1String("/usr/"))) {
            retry.append(p.mid(4));
            original.insert(p.mid(4), p);
        }
    ask(retry, original);
    return found;
}

// Every installed package reachable from `roots` through Pre-Depends, Depends and Recommends (apt
// installs recommended packages by default), alternatives and virtual packages included.
QSet<QString> dependencyClosure(const QStringList& roots) {
    const ToolRun run =
        runTool(QStringLiteral("dpkg-query"),
                {QStringLiteral("-W"),
                 QStringLiteral(
                     "-f=${db:Status-Abbrev}\t${Package}\t${Provides}\t${Pre-Depends}, ${Depends}, "
                     "${Recommends}\n")});
    QHash<QString, QStringList> depends, providers;
    for (const QString& line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() < 4 || !f[0].startsWith(QLatin1String("ii")))
            continue;
        depends[f[1]] += relationNames(f[3]);
        for (const QString& virt : relationNames(f[2]))
            providers[virt].append(f[1]);
    }
    QSet<QString> closure;
    QStringList queue = roots;
    while (!queue.isEmpty()) {
        const QString name = queue.takeLast();
        if (closure.contains(name))
            continue;
        closure.insert(name);
        queue += depends.value(name);
        queue += providers.value(name);
    }
    return closure;
}

// The Exec line of a desktop entry as words, its field codes (%U, %f, ...) dropped.
QStringList desktopExec(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.startsWith("Exec="))
            continue;
        QStringList words =
            QString::fromUtf8(line.mid(5)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        words.removeIf(
            [](const QString& w) { return w.size() == 2 && w.startsWith(QLatin1Char('%')); });
        return words;
    }
    return {};
}

// The QML modules the layout imports, our own module (compiled into the program) left out.
QStringList layoutImports() {
    QStringList modules;
    const QRegularExpression importLine(QStringLiteral(R"(^\s*import\s+([A-Za-z][\w.]*))"),
                                        QRegularExpression::MultilineOption);
    const QDir qml(QStringLiteral(VORLIX_QML_DIR));
    for (const QString& name : qml.entryList({QStringLiteral("*.qml")}, QDir::Files)) {
        QFile f(qml.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        auto it = importLine.globalMatch(QString::fromUtf8(f.readAll()));
        while (it.hasNext()) {
            const QString module = it.next().captured(1);
            if (module != QLatin1String("Vorlix") && !modules.contains(module))
                modules.append(module);
        }
    }
    return modules;
}
} // namespace

class TestDebPackage : public QObject {
    Q_OBJECT
    QTemporaryDir m_work;
    QString m_deb;
    QString m_root;

    QString work(const QString& name) const { return QDir(m_work.path()).filePath(name); }

private slots:
    void initTestCase() {
        for (const char* tool :
             {"dpkg", "dpkg-deb", "dpkg-query", "dpkg-shlibdeps", "lintian", "Xvfb", "xwininfo"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
        QVERIFY(m_work.isValid());

        QElapsedTimer timer;
        timer.start();
        const ToolRun cpack =
            runTool(QStringLiteral(VORLIX_CPACK),
                    {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                     QStringLiteral(VORLIX_BINARY_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
                     work(QStringLiteral("cpack"))});
        QVERIFY2(cpack.ok(), qPrintable(cpack.describe()));
        qInfo("cpack: %lld ms", timer.elapsed());

        const QString name = QStringLiteral("vorlix_" VORLIX_VERSION "_%1.deb").arg(arch());
        QCOMPARE(QDir(work(QStringLiteral("cpack"))).entryList({QStringLiteral("*.deb")}),
                 QStringList{name});
        m_deb = QDir(work(QStringLiteral("cpack"))).filePath(name);

        m_root = work(QStringLiteral("root"));
        const ToolRun unpack =
            runTool(QStringLiteral("dpkg"), {QStringLiteral("-x"), m_deb, m_root});
        QVERIFY2(unpack.ok(), qPrintable(unpack.describe()));
    }

    // Exactly these files, owned by root, only the program executable.
    void contents() {
        const ToolRun list = runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), m_deb});
        QVERIFY2(list.ok(), qPrintable(list.describe()));
        const QString id = QStringLiteral(VORLIX_APP_ID);
        const QStringList expected = {
            QStringLiteral("-rw-r--r-- /usr/lib/vorlix/totp_translations/en.txt"),
            QStringLiteral("-rw-r--r-- /usr/lib/vorlix/totp_translations/es.txt"),
            QStringLiteral("-rw-r--r-- /usr/lib/vorlix/totp_translations/pt.txt"),
            QStringLiteral("-rw-r--r-- /usr/share/applications/%1.desktop").arg(id),
            QStringLiteral("-rw-r--r-- /usr/share/icons/hicolor/128x128/apps/%1.png").arg(id),
            QStringLiteral("-rw-r--r-- /usr/share/icons/hicolor/256x256/apps/%1.png").arg(id),
            QStringLiteral("-rw-r--r-- /usr/share/icons/hicolor/48x48/apps/%1.png").arg(id),
            QStringLiteral("-rw-r--r-- /usr/share/icons/hicolor/scalable/apps/%1.svg").arg(id),
            QStringLiteral("-rw-r--r-- /usr/share/metainfo/%1.metainfo.xml").arg(id),
            QStringLiteral("-rw-r--r-- /usr/share/man/man1/vorlix.1.gz"),
            QStringLiteral("-rw-r--r-- /usr/share/bash-completion/completions/vorlix"),
            QStringLiteral("-rw-r--r-- /usr/share/zsh/vendor-completions/_vorlix"),
            QStringLiteral("-rw-r--r-- /usr/share/fish/vendor_completions.d/vorlix.fish"),
            QStringLiteral(
                "-rw-r--r-- /usr/share/gnome-shell/search-providers/%1.search-provider.ini")
                .arg(id),
            QStringLiteral("-rw-r--r-- /usr/share/krunner/dbusplugins/%1.desktop").arg(id),
            QStringLiteral("-rw-r--r-- /usr/share/dbus-1/services/%1.SearchProvider.service")
                .arg(id),
            QStringLiteral("-rw-r--r-- /usr/share/doc/vorlix/changelog.gz"),
            QStringLiteral("-rw-r--r-- /usr/share/doc/vorlix/copyright"),
            QStringLiteral("-rwxr-xr-x /usr/lib/vorlix/vorlix"),
            QStringLiteral("-rw-r--r-- /usr/lib/vorlix/libvorlix-window.so"),
            QStringLiteral("lrwxrwxrwx /usr/bin/vorlix -> ../lib/vorlix/vorlix"),
        };
        QStringList files;
        // "-rw-r--r-- root/root 1234 2026-01-01 00:00 ./usr/share/..."
        const QRegularExpression entry(
            QStringLiteral(R"(^(\S+)\s+(\S+)\s+\d+\s+\S+\s+\S+\s+\.(/.*)$)"));
        for (const QString& line : list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const auto m = entry.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            QCOMPARE(m.captured(2), QStringLiteral("root/root"));
            if (!m.captured(1).startsWith(QLatin1Char('d')))
                files.append(m.captured(1) + QLatin1Char(' ') + m.captured(3));
        }
        files.sort();
        QStringList sortedExpected = expected;
        sortedExpected.sort();
        QCOMPARE(files, sortedExpected);
    }

    // The bus starts the search process by the path the package puts the program at.
    void searchActivationStartsTheInstalledProgram() {
        QFile service(QDir(m_root).filePath(
            QStringLiteral("usr/share/dbus-1/services/" VORLIX_APP_ID ".SearchProvider.service")));
        QVERIFY(service.open(QIODevice::ReadOnly));
        QVERIFY(service.readAll().contains("\nExec=/usr/bin/vorlix --search-provider\n"));
    }

    // Debian's package checker finds no error (its warnings and notes are printed).
    void lintian() {
        const ToolRun run = runTool(QStringLiteral("lintian"),
                                    {QStringLiteral("--no-cfg"), QStringLiteral("--fail-on"),
                                     QStringLiteral("error"), m_deb});
        qInfo("%s", qPrintable(run.out.trimmed()));
        QVERIFY2(run.ok(), qPrintable(run.describe()));
    }

    // Libraries from dpkg-shlibdeps (with their versions), and a package for every QML module the
    // layout imports and for the platform plugin, which no linked library names.
    void depends() {
        const ToolRun field = runTool(QStringLiteral("dpkg-deb"),
                                      {QStringLiteral("-f"), m_deb, QStringLiteral("Depends")});
        QVERIFY2(field.ok(), qPrintable(field.describe()));
        const QString depends = field.out.trimmed();
        const QStringList names = relationNames(depends);
        for (const char* library :
             {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6qml6", "libqt6quick6"}) {
            const QRegularExpression versioned(
                QStringLiteral(R"((^|, )%1 \(>= [^)]+\)(,|$))")
                    .arg(QRegularExpression::escape(QLatin1String(library))));
            QVERIFY2(versioned.match(depends).hasMatch(),
                     qPrintable(QStringLiteral("%1 not in Depends: %2").arg(library, depends)));
        }
        // Linked only by the code readers' module, which the program opens later.
        for (const char* library : {"libzxing", "libprotobuf-lite"}) {
            const QRegularExpression versioned(
                QStringLiteral(R"((^|, )%1[0-9.]+ \(>= [^)]+\)(,|$))").arg(QLatin1String(library)));
            QVERIFY2(versioned.match(depends).hasMatch(),
                     qPrintable(QStringLiteral("%1 not in Depends: %2").arg(library, depends)));
        }

        const QString qmlRoot = QLibraryInfo::path(QLibraryInfo::QmlImportsPath);
        const QStringList modules = layoutImports();
        QVERIFY(modules.contains(QStringLiteral("QtQuick")));
        QStringList qmldirs;
        for (const QString& module : modules)
            qmldirs.append(
                QDir(qmlRoot).filePath(QString(module).replace(QLatin1Char('.'), QLatin1Char('/')) +
                                       QStringLiteral("/qmldir")));
        const QString xcb = QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath))
                                .filePath(QStringLiteral("platforms/libqxcb.so"));
        const auto owner = owners(qmldirs + QStringList{xcb});
        for (const QString& path : qmldirs + QStringList{xcb}) {
            QVERIFY2(owner.contains(path),
                     qPrintable(QStringLiteral("no package owns %1").arg(path)));
            QVERIFY2(names.contains(owner.value(path)),
                     qPrintable(QStringLiteral("%1 (for %2) not in Depends: %3")
                                    .arg(owner.value(path), path, depends)));
        }
    }

    // Started the way the desktop menu starts it: the entry's Exec line, its program looked up in
    // the package's bin/ (the link), with no link to open.
    void startsFromTheMenuEntry() {
        const QStringList exec = desktopExec(QDir(m_root).filePath(
            QStringLiteral("usr/share/applications/" VORLIX_APP_ID ".desktop")));
        QVERIFY(!exec.isEmpty());
        const QString program = QStandardPaths::findExecutable(
            exec.first(), {QDir(m_root).filePath(QStringLiteral("usr/bin"))});
        QVERIFY2(QFileInfo(program).isSymLink(), qPrintable(exec.join(QLatin1Char(' '))));
        const QString libDir = QDir(m_root).filePath(QStringLiteral("usr/lib/vorlix"));

        // Our own X server: -displayfd picks a free display and writes its number.
        QProcess xvfb;
        xvfb.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), QStringLiteral("640x800x24"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp")});
        const auto stopXvfb = qScopeGuard([&] {
            xvfb.terminate();
            xvfb.waitForFinished(5000);
        });
        QString display;
        connect(&xvfb, &QProcess::readyReadStandardOutput, this,
                [&] { display += QString::fromLatin1(xvfb.readAllStandardOutput()); });
        QVERIFY(xvfb.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(display.endsWith(QLatin1Char('\n')), 20000);
        display = QLatin1Char(':') + display.trimmed();

        // A clean session: nothing from the test run's environment but PATH.
        QTemporaryDir home;
        QDir(home.path()).mkpath(QStringLiteral("run"));
        QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                                        QFileDevice::WriteOwner |
                                                                        QFileDevice::ExeOwner);
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("DISPLAY"), display);
        // A sanitizer build's program keeps the options the suite runs with.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (qEnvironmentVariableIsSet(name))
                env.insert(QLatin1String(name), qEnvironmentVariable(name));
        env.insert(QStringLiteral("VORLIX_LOG"), QStringLiteral("1"));
        // The scene graph logs each frame it has put on the screen.
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("qt.scenegraph.time.renderloop.debug=true"));

        // Declared before the process: stopping it at the end can still deliver output.
        QString log;
        QProcess app;
        const auto stopApp = qScopeGuard([&] {
            if (app.state() != QProcess::NotRunning) {
                app.kill();
                app.waitForFinished(5000);
            }
        });
        app.setProcessEnvironment(env);
        connect(&app, &QProcess::readyReadStandardError, this,
                [&] { log += QString::fromUtf8(app.readAllStandardError()); });
        QElapsedTimer timer;
        timer.start();
        app.start(program, exec.mid(1));
        QVERIFY2(app.waitForStarted(), qPrintable(app.errorString()));
        const QRegularExpression frame(QStringLiteral(R"(Frame rendered with '\w+' renderloop)"));
        QTRY_VERIFY2_WITH_TIMEOUT(frame.match(log).hasMatch() ||
                                      app.state() == QProcess::NotRunning,
                                  qPrintable(log), 30000);
        QVERIFY2(app.state() == QProcess::Running, qPrintable(QStringLiteral("ended: ") + log));
        QVERIFY2(frame.match(log).hasMatch(), qPrintable(log));
        qInfo("start to first frame: %lld ms", timer.elapsed());

        // The frame went to the program's window on our display.
        QProcessEnvironment xenv;
        xenv.insert(QStringLiteral("DISPLAY"), display);
        const ToolRun tree = runTool(QStringLiteral("xwininfo"),
                                     {QStringLiteral("-root"), QStringLiteral("-tree")}, xenv);
        QVERIFY2(tree.out.contains(QLatin1String("\"Vorlix\"")), qPrintable(tree.describe()));

        // The translations were found beside the program's real path, through the bin/ link.
        QVERIFY2(
            log.contains(QStringLiteral("TRANSLATIONS_DIR: %1/totp_translations\n").arg(libDir)),
            qPrintable(log));
        QVERIFY2(QRegularExpression(
                     QStringLiteral(
                         "Traducciones cargadas para '\\w+' desde %1/totp_translations/\\w+\\.txt")
                         .arg(QRegularExpression::escape(libDir)))
                     .match(log)
                     .hasMatch(),
                 qPrintable(log));

        // Whatever it loaded (libraries, Qt plugins, QML modules) a fresh system gets through the
        // package's dependencies.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QStringList mapped;
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const QString path = QString::fromLocal8Bit(line.simplified().split(' ').value(5));
            // Fonts are the system's choice among those installed (the editor's fixed-width
            // font is the system's): the font configuration the package brings in comes with
            // its default fonts, and any installed one will do.
            if (path.startsWith(QLatin1String("/usr/share/fonts/")))
                continue;
            if (path.startsWith(QLatin1Char('/')) && !path.startsWith(m_root) &&
                QFileInfo(path).isFile() && !mapped.contains(path))
                mapped.append(path);
        }
        const auto owner = owners(mapped);
        QVERIFY2(owner.size() > 20, qPrintable(mapped.join(QLatin1Char('\n'))));
        QStringList roots;
        for (const char* name : {"Depends", "Recommends"})
            roots += relationNames(runTool(QStringLiteral("dpkg-deb"),
                                           {QStringLiteral("-f"), m_deb, QLatin1String(name)})
                                       .out);
        const QSet<QString> closure = dependencyClosure(roots);
        QStringList uncovered;
        for (auto it = owner.cbegin(); it != owner.cend(); ++it)
            if (!closure.contains(it.value()))
                uncovered.append(it.value() + QStringLiteral(" (") + it.key() + QLatin1Char(')'));
        uncovered.sort();
        QVERIFY2(uncovered.isEmpty(),
                 qPrintable(QStringLiteral("loaded from packages the .deb does not bring in:\n") +
                            uncovered.join(QLatin1Char('\n'))));

        app.terminate();
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDebPackage)
#include "tst_deb_package.moc"
