// The window library: the application, its QML module and the GUI libraries they link; and the
// desktop's search process, which needs the clipboard.
#include "process_start.h"
#include "search_process.h"
#include "window_entry.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VorlixPlugin)

extern "C" __attribute__((visibility("default"))) int vorlix_window_main(int argc, char** argv) {
    // The desktop's search started by the bus: no window, but the clipboard (QtGui).
    if (search_process::wanted(argc, argv))
        return search_process::run(argc, argv);
    return process_start::run(argc, argv);
}
