// Test helpers: a fixed clock and a temporary folder that lives for one test.
#pragma once

#include "core/clock.h"

#include <QTemporaryDir>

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
