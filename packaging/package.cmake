# The Debian package of the client, made by CPack: the two programs, the shipped
# configuration, the desktop entry, the icons and the software centre's metadata (the
# translations, assets and QML are compiled into the client). Nothing of the tests, the
# benchmarks or the local server has an install rule.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumeno-desktop)
set(CPACK_PACKAGE_VENDOR Lumeno)
set(CPACK_PACKAGE_CONTACT "Lumeno <support@lumeno.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Lumeno learning platform")
# The synopsis above, then this extended description (CPack indents its lines).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Sign in with your phone number to watch the video lessons and read
the files of the courses you bought, browse the free courses, the instructors
and the platform's blog, and read your notifications, in Arabic or English.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # lumeno-desktop_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://lumeno.example")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs link, computed by dpkg-shlibdeps, and what the client loads at
# run time where dpkg-shlibdeps cannot see it: the QML modules it imports, libmpv (opened
# with the player), the SQLite driver of the settings store, and libsecret, through which
# the credential store reaches the Secret Service.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qml6-module-qtquick, qml6-module-qtquick-controls, \
qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-window, \
qml6-module-qtquick-shapes, qml6-module-qtqml-workerscript, qml6-module-qt5compat-graphicaleffects, \
libqt6svg6, libqt6sql6-sqlite, libmpv2, libsecret-1-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | org.freedesktop.secrets, xdg-utils")

# Debian's documentation files: the copyright and the changelog, compressed as policy asks.
set(_lumeno_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog
                OUTPUT_FILE ${_lumeno_changelog} COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${_lumeno_changelog}
        DESTINATION share/doc/lumeno-desktop)
# The manual pages, compressed the same way.
foreach(page lumeno-desktop.1 lumeno-screen-privacy.1)
  execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/${page}
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/${page}.gz COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${page})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${page}.gz DESTINATION share/man/man1)
endforeach()

include(CPack)
