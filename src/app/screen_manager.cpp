// Screen manager: the first added screen is current; switches run on_leave then on_enter.
#include "screen_manager.h"

// Looks screens up by name in a list of pointers it never deletes; the current name and the
// screens' own flags are updated before any signal or hook runs.
void ScreenManager::add_widget(Screen* screen) {
    m_screens.append(screen);
    if (m_current.isEmpty()) {
        m_current = screen->screenName();
        screen->m_current = true;
        emit currentChanged();
    }
}

// With duplicate names the first one added wins.
Screen* ScreenManager::get_screen(const QString& name) const {
    for (Screen* s : m_screens)
        if (s->screenName() == name)
            return s;
    return nullptr;
}

void ScreenManager::setCurrent(const QString& name) {
    if (name == m_current)
        return;
    Screen* next = get_screen(name);
    if (!next)
        return;
    Screen* previous = get_screen(m_current);
    m_current = name;
    if (previous)
        previous->m_current = false;
    next->m_current = true;
    // Listeners already see the new screen as current here, though on_leave has not run yet.
    emit currentChanged();
    if (previous)
        previous->on_leave();
    next->on_enter();
}

void ScreenManager::switchTo(const QString& name, const QString& direction) {
    // Set first, so currentChanged listeners read the new direction; it stays changed even when
    // setCurrent ignores the name.
    setTransitionDirection(direction);
    setCurrent(name);
}

void ScreenManager::setTransitionDirection(const QString& direction) {
    if (direction == m_direction)
        return;
    m_direction = direction;
    emit transition_directionChanged();
}
