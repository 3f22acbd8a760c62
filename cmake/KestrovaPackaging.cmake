# Debian packages with CPack, one per install component:
#   kestrova      (component gui)  the window program, its desktop entry, icons, metainfo
#   kestrova-cli  (component cli)  the window-less tool, with example systemd units
# The simulator (component sim) is a development tool and is never packaged.
# Build them in the build folder with: cpack -G DEB
# scripts/check-packages.sh builds and checks them (lintian, AppStream, desktop entry).

set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VENDOR "Equipe Kestrova")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# No Homepage field: the project has no public web site. The maintainer: see
# KESTROVA_PACKAGE_MAINTAINER (cmake/KestrovaOptions.cmake).
set(CPACK_PACKAGE_CONTACT ${KESTROVA_PACKAGE_MAINTAINER})
set(CPACK_GENERATOR DEB)
# Packages ship stripped binaries; the build keeps its debugging symbols.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(KESTROVA_GUI)
  list(APPEND CPACK_COMPONENTS_ALL gui)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KESTROVA_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the binaries link come from dpkg-shlibdeps; Qt's SQL drivers are plugins,
# loaded at run time, so shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(kestrova_sql_drivers "libqt6sql6-mysql, libqt6sql6-sqlite")
# Directories in the package are 0755 whatever the packager's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_GUI_PACKAGE_NAME kestrova)
# Qt's own texts (context menus, standard buttons, file dialog) in Portuguese.
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "qt6-translations-l10n, ${kestrova_sql_drivers}")
set(CPACK_DEBIAN_GUI_PACKAGE_SUGGESTS "kestrova-cli")
set(CPACK_COMPONENT_GUI_DESCRIPTION [=[WhatsApp marketing campaigns from the company database
Kestrova (envio de campanhas de WhatsApp) sends a company's WhatsApp
marketing campaigns. It reads companies, campaigns, contacts and images from
the MySQL or MariaDB database kept by the company's web system, sends each
pending contact its message through an HTTP messaging gateway, and writes the
outcome of every send back to the database, with a log, a progress bar and
desktop notifications.
This package holds the window program, in Brazilian Portuguese.]=])

set(CPACK_DEBIAN_CLI_PACKAGE_NAME kestrova-cli)
# adduser: the postinst makes the account of the example systemd units.
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "${kestrova_sql_drivers}, adduser")
set(CPACK_DEBIAN_CLI_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/data/debian/kestrova-cli/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_CLI_DESCRIPTION [=[WhatsApp marketing campaigns, command-line tool
kestrova-cli (o Kestrova sem janela) checks the company's number at the
messaging gateway, lists campaigns, sends single messages, dispatches
campaigns and reports their results, on the same database, gateway and
ERP.INI as the Kestrova window program, for servers and scheduled jobs.
Example systemd units for scheduled dispatches are in
/usr/share/doc/kestrova-cli/examples.]=])

include(CPack)
