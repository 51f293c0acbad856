# `make package`: the .deb, made by CPack from the install rules. Dependencies are computed
# from the shared libraries the programs need (dpkg-shlibdeps); what is started or loaded at
# run time is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelvane Software")
set(CPACK_PACKAGE_CONTACT "${KELVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recovers lost IncrediMail mails and contacts")
# The long description; CPack puts the summary above it and indents it as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kelvane gets back IncrediMail mails and contacts that were lost when files
were deleted or a file system was damaged. Raw recovery reads the sectors of
a disk or disk image and finds deleted message indexes, messages and address
books by their signatures; file repair reads IncrediMail's own files and
writes the mails as .eml files with their attachments and the contacts as
listings; undelete finds the files through the disk's file systems.

The package holds a wizard for the desktop (kelvane-wizard) and a
command-line program for scripts and rescue systems (kelvane). Neither ever
writes to the disk, image or files it reads.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.kelvane.example/incredimail")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The wizard needs a Qt platform plugin to open a window; the help and reports open with
# xdg-open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The build keeps its debugging information; the package does not.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
