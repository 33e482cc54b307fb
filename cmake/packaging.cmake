# Install layout and the Debian package. The program, its window library and its translations sit
# together in lib/vorlix/ (the program finds both beside its real path), bin/vorlix is a link to
# it so that bin/ holds only programs, and the desktop entry, the AppStream metainfo, the icons,
# the manual page, the shell completions, the desktop's search files and the package's changelog
# and copyright file go where desktops, software centres, man, the shells and dpkg look for them.
# Needs the `vorlix` target and VORLIX_APP_ID (cmake/app_id.cmake).
include(GNUInstallDirs)

set(VORLIX_INSTALL_PKGLIBDIR "lib/vorlix")
set(_vorlix_data ${PROJECT_BINARY_DIR}/data)

# Desktop entry and metainfo, named after the application id.
set(VORLIX_DESKTOP_FILE ${_vorlix_data}/${VORLIX_APP_ID}.desktop)
set(VORLIX_METAINFO_FILE ${_vorlix_data}/${VORLIX_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/data/vorlix.desktop.in ${VORLIX_DESKTOP_FILE} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/vorlix.metainfo.xml.in ${VORLIX_METAINFO_FILE} @ONLY)

# Icons: the SVG as it is, and the fixed sizes rendered from it at build time.
set(VORLIX_ICON_SIZES 48 128 256)
set(_vorlix_icon_svg ${PROJECT_SOURCE_DIR}/data/vorlix.svg)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(_vorlix_icon_pngs)
foreach(size IN LISTS VORLIX_ICON_SIZES)
  set(png ${_vorlix_data}/icons/${size}x${size}/${VORLIX_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_vorlix_data}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} ${_vorlix_icon_svg} -o ${png}
    DEPENDS ${_vorlix_icon_svg}
    COMMENT "Rendering the ${size} px icon"
    VERBATIM)
  list(APPEND _vorlix_icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(vorlix_icons ALL DEPENDS ${_vorlix_icon_pngs})

# The manual page, gzipped as Debian installs them, and the shell completions.
set(_vorlix_manpage ${_vorlix_data}/vorlix.1)
configure_file(${PROJECT_SOURCE_DIR}/data/vorlix.1.in ${_vorlix_manpage} @ONLY)
find_program(GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${_vorlix_manpage}.gz
  COMMAND ${GZIP} -9nkf ${_vorlix_manpage}
  DEPENDS ${_vorlix_manpage}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(vorlix_manpage ALL DEPENDS ${_vorlix_manpage}.gz)
install(FILES ${_vorlix_manpage}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(_vorlix_completions ${PROJECT_SOURCE_DIR}/data/completions)
install(FILES ${_vorlix_completions}/vorlix.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vorlix)
install(FILES ${_vorlix_completions}/_vorlix DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${_vorlix_completions}/vorlix.fish
  DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# The desktop's search: the Shell's provider file, the KRunner plugin and the D-Bus activation
# file that starts `vorlix --search-provider` when no window answers. The names match
# desktop_search::busName() and objectPath() (src/search/search_provider.cpp).
set(VORLIX_SEARCH_BUS_NAME ${VORLIX_APP_ID}.SearchProvider)
string(REPLACE "." "/" VORLIX_SEARCH_OBJECT_PATH "/${VORLIX_APP_ID}/SearchProvider")
set(VORLIX_SEARCH_PROVIDER_FILE ${_vorlix_data}/${VORLIX_APP_ID}.search-provider.ini)
set(VORLIX_KRUNNER_FILE ${_vorlix_data}/krunner/${VORLIX_APP_ID}.desktop)
configure_file(${PROJECT_SOURCE_DIR}/data/search/search-provider.ini.in ${VORLIX_SEARCH_PROVIDER_FILE} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/search/krunner.desktop.in ${VORLIX_KRUNNER_FILE} @ONLY)
install(FILES ${VORLIX_SEARCH_PROVIDER_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/search-providers)
install(FILES ${VORLIX_KRUNNER_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/krunner/dbusplugins)
# The bus starts the program by its absolute path, known only when installing (a package installs
# under /usr, `cmake --install --prefix` elsewhere): the file is written then.
install(CODE "
  set(VORLIX_SEARCH_BUS_NAME \"${VORLIX_SEARCH_BUS_NAME}\")
  set(VORLIX_SEARCH_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vorlix\")
  # One folder per destination: two installs at once (the package and a prefix) do not meet.
  string(MD5 _where \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(_service \"${_vorlix_data}/dbus/\${_where}/${VORLIX_SEARCH_BUS_NAME}.service\")
  configure_file(\"${PROJECT_SOURCE_DIR}/data/search/dbus.service.in\" \"\${_service}\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/dbus-1/services\"
    TYPE FILE FILES \"\${_service}\")
")

# The package's documentation as Debian keeps it: the changelog (gzipped; a native package's
# changelog is changelog.gz) and the machine-readable copyright file.
set(VORLIX_PACKAGE_MAINTAINER "Vorlix developers <packages@${VORLIX_SUPPORT_HOST}>"
  CACHE STRING "Maintainer field of the Debian package")
set(_vorlix_docdir ${CMAKE_INSTALL_DATADIR}/doc/vorlix)
configure_file(${PROJECT_SOURCE_DIR}/data/changelog.in ${_vorlix_data}/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/copyright.in ${_vorlix_data}/copyright @ONLY)
add_custom_command(OUTPUT ${_vorlix_data}/changelog.gz
  COMMAND ${GZIP} -9nkf ${_vorlix_data}/changelog
  DEPENDS ${_vorlix_data}/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(vorlix_changelog ALL DEPENDS ${_vorlix_data}/changelog.gz)
install(FILES ${_vorlix_data}/changelog.gz ${_vorlix_data}/copyright DESTINATION ${_vorlix_docdir})

# bin/vorlix: a relative link, so the tree works under any prefix and unpacked anywhere.
file(RELATIVE_PATH _vorlix_link_target /${CMAKE_INSTALL_BINDIR} /${VORLIX_INSTALL_PKGLIBDIR}/vorlix)
file(MAKE_DIRECTORY ${_vorlix_data}/bin)
file(CREATE_LINK ${_vorlix_link_target} ${_vorlix_data}/bin/vorlix SYMBOLIC)

install(TARGETS vorlix RUNTIME DESTINATION ${VORLIX_INSTALL_PKGLIBDIR})
# The window library beside it (the program opens it from there); a library, not a program.
install(TARGETS vorlix_window LIBRARY DESTINATION ${VORLIX_INSTALL_PKGLIBDIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/totp_translations/
  DESTINATION ${VORLIX_INSTALL_PKGLIBDIR}/totp_translations FILES_MATCHING PATTERN "*.txt")
install(FILES ${_vorlix_data}/bin/vorlix DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VORLIX_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VORLIX_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_vorlix_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  RENAME ${VORLIX_APP_ID}.svg)

# What the program needs at run time that no linked library names: the QML modules the layout
# imports (and those the Qt Quick modules load in turn) and the Qt plugins. One table, module to
# Debian package (the module names say why each is here). tests/package checks that the package
# owning each module the layout imports, and every file the started program maps, is brought in.
set(VORLIX_QML_MODULE_PACKAGES
  "QtQuick|qml6-module-qtquick"
  "QtQuick.Window|qml6-module-qtquick-window"
  "QtQuick.Controls|qml6-module-qtquick-controls"
  "QtQuick.Templates|qml6-module-qtquick-templates"
  "QtQuick.Layouts|qml6-module-qtquick-layouts"
  "QtQuick.Dialogs|qml6-module-qtquick-dialogs"
  # Loaded by the toolkit's own file chooser (the import's, where the desktop offers none).
  "Qt.labs.folderlistmodel|qml6-module-qt-labs-folderlistmodel"
  # The tray icon and its menu, loaded once the first frame is up.
  "Qt.labs.platform|qml6-module-qt-labs-platform"
  "QtQml.WorkerScript|qml6-module-qtqml-workerscript")
set(VORLIX_PLUGIN_PACKAGES qt6-qpa-plugins qt6-image-formats-plugins)
# Opened at run time by QtKeychain for the desktop keyring (the Secret Service).
set(VORLIX_DLOPEN_PACKAGES libsecret-1-0)

set(_vorlix_runtime_packages)
foreach(pair IN LISTS VORLIX_QML_MODULE_PACKAGES)
  string(REGEX REPLACE "^.*\\|" "" package "${pair}")
  list(APPEND _vorlix_runtime_packages ${package})
endforeach()
list(APPEND _vorlix_runtime_packages ${VORLIX_PLUGIN_PACKAGES} ${VORLIX_DLOPEN_PACKAGES})
list(REMOVE_DUPLICATES _vorlix_runtime_packages)
list(JOIN _vorlix_runtime_packages ", " _vorlix_runtime_depends)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlix)
set(CPACK_PACKAGE_VENDOR Vorlix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Two-factor authentication codes (TOTP)")
# Lines as they appear in the package's long description (dpkg wants them short).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Vorlix keeps time-based one-time-password accounts and shows the current"
  "code of the selected account with a live countdown. Accounts are added"
  "through a validated form or from otpauth links, codes are copied to the"
  "clipboard, and every account can be exported into a text backup and an"
  "HTML page of links.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VORLIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${VORLIX_SUPPORT_HOST}/")
# The libraries come from dpkg-shlibdeps on the program; CPack adds them to the list below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_vorlix_runtime_depends}")
# Opened by Qt's X11 plugin when present, for the desktop's cursor theme.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libxcursor1)
include(CPack)
