// The vorlix executable.
#include "process_start.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VorlixPlugin)

int main(int argc, char** argv) {
    return process_start::run(argc, argv);
}
