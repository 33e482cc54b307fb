// Translation files (to be completed).
#include "core/translations.h"

namespace {
QString& dirRef() {
    static QString d;
    return d;
}
} // namespace

namespace translations {
void setTranslationsDir(const QString& dir) {
    dirRef() = dir;
}
QString translationsDir() {
    return dirRef();
}
QString get_system_language() {
    return FALLBACK_LANGUAGE;
}
void load_translations(const QString&) {}
QString lookup(const QString& key) {
    return key;
}
} // namespace translations
