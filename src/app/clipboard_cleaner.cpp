// Clipboard clearing on the scheduler's clock, so that the delay can be moved on in tests.
#include "clipboard_cleaner.h"

#include "app_settings.h"
#include "core/errors.h"
#include "core/logging.h"

#include <algorithm>
#include <climits>
#include <utility>

ClipboardCleaner::ClipboardCleaner(const AppServices& services, AppSettings* settings,
                                   QObject* parent)
    : QObject(parent), m_services(services.withDefaults()), m_settings(settings) {}

void ClipboardCleaner::secretCopied(const QString& text) {
    ++m_generation;
    const int seconds = m_settings ? m_settings->clipboardClearSeconds()
                                   : AppSettings::kDefaultClipboardClearSeconds;
    if (seconds <= 0) {
        m_pending.clear(); // kept on purpose: not even the quit takes it away
        return;
    }
    m_pending = text;
    const int ms = int(std::min<qint64>(qint64(seconds) * 1000, INT_MAX));
    m_services.scheduler->singleShot(ms, this, [this, generation = m_generation] {
        if (generation == m_generation)
            clearNow();
    });
}

void ClipboardCleaner::clearNow() {
    if (m_pending.isEmpty())
        return;
    const QString text = std::exchange(m_pending, QString());
    try {
        m_services.clipboard->clearIfStill(text);
    } catch (const std::exception& e) {
        // The failure's text comes from the clipboard layer, never the secret itself.
        qCWarning(lcMain).noquote()
            << QStringLiteral("Clipboard could not be cleared: %1").arg(errorText(e));
    }
    emit cleared();
}
