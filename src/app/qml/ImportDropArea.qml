// Files dropped on the window that are not images (backups, exports, lists of links) go to the
// import; anything else is left to whatever lies below.
import QtQuick
import Vorlix

DropArea {
    id: area

    required property OTPApp app

    // Images are scanned for codes elsewhere; every other local file is offered to the import.
    readonly property var imageSuffixes: ["png", "jpg", "jpeg", "gif", "bmp", "webp", "svg", "tif", "tiff", "ico", "pbm", "pgm", "ppm", "xbm", "xpm"]

    function importable(urls) {
        const files = [];
        for (let i = 0; i < urls.length; ++i) {
            const url = urls[i].toString();
            if (!url.startsWith("file:"))
                continue;
            const dot = url.lastIndexOf(".");
            const suffix = dot > url.lastIndexOf("/") ? url.substring(dot + 1).toLowerCase() : "";
            if (area.imageSuffixes.indexOf(suffix) < 0)
                files.push(url);
        }
        return files;
    }

    onEntered: drag => {
        drag.accepted = drag.hasUrls && area.importable(drag.urls).length > 0;
    }
    onDropped: drop => {
        const files = area.importable(drop.urls);
        if (files.length === 0)
            return;
        drop.acceptProposedAction();
        area.app.import_screen.importFiles(files);
    }
}
