# The Debian packages, made by `cpack -G DEB` in the build folder:
#   velane         the tool and its manual page
#   libvelane3     the shared libraries
#   libvelane-dev  headers, static libraries, CMake and pkg-config files
# Each carries the copyright file and the changelog. The libraries and the tool
# need no more than the dependencies dpkg-shlibdeps finds; libvelane-dev also
# needs the image libraries' development files for the static libraries.
# VELANE_IMAGEIO_DEB_DEPENDS names those of the image readers built in. libtiff and
# libheif are opened only when a TIFF or HEIF file is met, so dpkg-shlibdeps does
# not see them: the tool and the libraries recommend them, and nothing needs their
# development files.
set(VELANE_PACKAGE_CONTACT "Velane developers <velane@example.org>" CACHE STRING
  "Maintainer of the Debian packages")
list(PREPEND VELANE_IMAGEIO_DEB_DEPENDS libpng-dev libjpeg62-turbo-dev)
foreach(entry WEBP:libwebp-dev GIF:libgif-dev)
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 format)
  list(GET parts 1 package)
  if(VELANE_WITH_${format})
    list(APPEND VELANE_IMAGEIO_DEB_DEPENDS ${package})
  endif()
endforeach()
list(REMOVE_DUPLICATES VELANE_IMAGEIO_DEB_DEPENDS)
string(REPLACE ";" ", " velane_dev_depends "${VELANE_IMAGEIO_DEB_DEPENDS}")

set(velane_deb_packages)
if(TARGET velane_cli)
  list(APPEND velane_deb_packages tool:velane)
endif()
if(VELANE_BUILD_SHARED)
  list(APPEND velane_deb_packages runtime:libvelane${PROJECT_VERSION_MAJOR})
endif()
list(APPEND velane_deb_packages development:libvelane-dev)

find_program(VELANE_GZIP gzip)
set(velane_changelog ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/changelog)
if(VELANE_GZIP)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    COMMAND sh -c "'${VELANE_GZIP}' -9n -c '${velane_changelog}' > changelog.gz"
    DEPENDS ${velane_changelog} VERBATIM)
  add_custom_target(velane_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  set(velane_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
endif()

set(CPACK_COMPONENTS_ALL)
foreach(entry IN LISTS velane_deb_packages)
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 component)
  list(GET parts 1 package)
  string(TOUPPER ${component} COMPONENT)
  list(APPEND CPACK_COMPONENTS_ALL ${component})
  set(CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME ${package})
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/copyright ${velane_changelog}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velane)
set(CPACK_PACKAGE_VENDOR "Velane developers")
set(CPACK_PACKAGE_CONTACT "${VELANE_PACKAGE_CONTACT}")
# CPack puts the package summary in front of each component's description unless it
# is CPack's own default: each description below starts with its own summary.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# Each description: the summary line, then paragraphs apart by an empty line
# (CPack indents them as the control file wants). The summary of the whole is
# the project's description.
set(velane_about
  "Velane reads QR Code symbols (ISO/IEC 18004, versions 1 to 40) in images,\n"
  "in any rotation and with mild perspective, and gives the text they carry\n"
  "together with the version, error correction level, mask and corners of\n"
  "each symbol. When a first attempt fails it tries harder: other thresholds,\n"
  "local binarisation, inverted and mirrored symbols, scaled images.")
string(CONCAT velane_about ${velane_about})

set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION graphics)
set(velane_recommends)
if(VELANE_WITH_TIFF)
  list(APPEND velane_recommends "libtiff6 (>= 4.5.0)")
endif()
if(VELANE_WITH_HEIF)
  list(APPEND velane_recommends "libheif1 (>= 1.13.0)")
endif()
if(velane_recommends)
  string(REPLACE ";" ", " velane_recommends "${velane_recommends}")
  set(CPACK_DEBIAN_TOOL_PACKAGE_RECOMMENDS "${velane_recommends}")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "${velane_recommends}")
endif()
string(CONCAT CPACK_DEBIAN_TOOL_DESCRIPTION
  "QR Code decoder for image files\n" "${velane_about}\n\n"
  "This package contains the command-line tool velane, which reads image files\n"
  "(PNG, JPEG and more) and writes each symbol's text or a JSON object.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# A shlibs file for dpkg-shlibdeps of the packages built on it, and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/triggers)
string(CONCAT CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "QR Code decoder library\n" "${velane_about}\n\n"
  "This package contains the shared libraries: libvelane (the decoder, the\n"
  "reader for hosts and the C interface) and libvelane-imageio (image files).")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${velane_dev_depends}")
if(VELANE_BUILD_SHARED)
  string(PREPEND CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "libvelane${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION}), ")
endif()
string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "QR Code decoder library - development files\n" "${velane_about}\n\n"
  "This package contains the C++ and C headers, the static libraries, the\n"
  "CMake package (find_package(Velane)) and the pkg-config files velane and\n"
  "velane-imageio.")

include(CPack)
