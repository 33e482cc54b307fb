// Test helpers: a fixed clock and a temporary folder that lives for one test.
#pragma once

#include "core/clock.h"

#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

// Stands the wall clock at a given Unix time until destroyed.
class FixedClock {
public:
    explicit FixedClock(double t) : m_t(t) {
        vclock::setClock([this] { return m_t; });
    }
    ~FixedClock() { vclock::resetClock(); }
    void set(double t) { m_t = t; }
    void advance(double dt) { m_t += dt; }
    double now() const { return m_t; }

private:
    double m_t;
};

// The permission bits of a file (e.g. 0600), or -1 when it does not exist.
inline int fileMode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}
