// The vorlix executable: sub-commands go to the command line before any window starts.
#include "cli/cli.h"
#include "process_start.h"
#include "search_process.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VorlixPlugin)

int main(int argc, char** argv) {
    if (search_process::wanted(argc, argv))
        return search_process::run(argc, argv);
    if (cli::handles(argc, argv))
        return cli::main(argc, argv);
    return process_start::run(argc, argv);
}
