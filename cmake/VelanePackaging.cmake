# What a host builds against: the headers under one prefix (<velane/...>), the
# shared libraries libvelane.so.3 (the component, the reader, the C interface)
# and libvelane-imageio.so.3 (image files) with static twins, a CMake package,
# pkg-config files, the tool and its manual page; CPack makes the Debian packages
# velane, libvelane3 and libvelane-dev of them.

# Libraries go to the multiarch folder where the system has one (Debian's
# lib/x86_64-linux-gnu), under /usr as under /usr/local.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CMAKE_INSTALL_LIBDIR)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Hosts' view of the headers: the public ones and everything they include, copied
# to include/velane/<folder>/ with their includes written as <velane/<folder>/...>,
# plus a forwarding header at the top for each entry point. More roots may be added.
list(APPEND VELANE_PUBLIC_HEADER_ROOTS
  reader/ReadQRCode.h component/Velane.h package/Velane3Pak.h imageio/ImageFile.h capi/velane.h)
set(VELANE_FORWARDING_HEADERS reader/ReadQRCode.h imageio/ImageFile.h)
set(VELANE_STAGED_INCLUDE ${CMAKE_CURRENT_BINARY_DIR}/include)
set(velane_header_globs)
foreach(dir IN LISTS VELANE_CORE_DIRS ITEMS imageio reader capi)
  list(APPEND velane_header_globs ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
endforeach()
file(GLOB VELANE_ALL_HEADERS CONFIGURE_DEPENDS ${velane_header_globs})
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/velane_headers.stamp
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR} -DOUTPUT_DIR=${VELANE_STAGED_INCLUDE}/velane
    "-DROOTS=${VELANE_PUBLIC_HEADER_ROOTS}" "-DFORWARD=${VELANE_FORWARDING_HEADERS}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/StageHeaders.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_CURRENT_BINARY_DIR}/velane_headers.stamp
  DEPENDS ${VELANE_ALL_HEADERS} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/StageHeaders.cmake
  COMMENT "Public headers under include/velane" VERBATIM)
add_custom_target(velane_headers ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/velane_headers.stamp)

# What the libraries link beyond the project's own targets (others may add to them).
function(velane_outside_links out)
  set(links)
  foreach(lib IN LISTS ARGN)
    get_target_property(lib_links ${lib} LINK_LIBRARIES)
    if(lib_links)
      list(APPEND links ${lib_links})
    endif()
  endforeach()
  list(REMOVE_ITEM links velane velane_reader velane_capi velane_imageio)
  list(REMOVE_DUPLICATES links)
  set(${out} ${links} PARENT_SCOPE)
endfunction()

# The installed libraries, made of the objects of the project's own static ones:
# libvelane holds the component, the reader and the C interface; libvelane-imageio
# the image readers. They are written to lib/ so as not to meet the build's own archives.
set(VELANE_LIB_OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/lib)
set(velane_objects $<TARGET_OBJECTS:velane> $<TARGET_OBJECTS:velane_reader> $<TARGET_OBJECTS:velane_capi>)
velane_outside_links(velane_core_links velane velane_reader velane_capi)
velane_outside_links(velane_imageio_links velane_imageio)

add_library(velane_static STATIC ${velane_objects})
add_library(velane_imageio_static STATIC $<TARGET_OBJECTS:velane_imageio>)
set_target_properties(velane_static PROPERTIES OUTPUT_NAME velane EXPORT_NAME velane_static)
set_target_properties(velane_imageio_static PROPERTIES OUTPUT_NAME velane-imageio EXPORT_NAME imageio_static)
target_link_libraries(velane_static PUBLIC ${velane_core_links})
target_link_libraries(velane_imageio_static PUBLIC velane_static ${velane_imageio_links})
set(velane_installed_core velane_static)
set(velane_installed_imageio velane_imageio_static)

if(VELANE_BUILD_SHARED)
  add_library(velane_shared SHARED ${velane_objects})
  add_library(velane_imageio_shared SHARED $<TARGET_OBJECTS:velane_imageio>)
  set_target_properties(velane_shared PROPERTIES OUTPUT_NAME velane EXPORT_NAME velane)
  set_target_properties(velane_imageio_shared PROPERTIES OUTPUT_NAME velane-imageio EXPORT_NAME imageio)
  set_target_properties(velane_shared velane_imageio_shared PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  target_link_libraries(velane_shared PRIVATE ${velane_core_links})
  target_link_libraries(velane_imageio_shared PUBLIC velane_shared PRIVATE ${velane_imageio_links})
  list(APPEND velane_installed_core velane_shared)
  list(APPEND velane_installed_imageio velane_imageio_shared)
  add_library(Velane::velane ALIAS velane_shared)
else()
  add_library(Velane::velane ALIAS velane_static)
endif()

foreach(lib IN LISTS velane_installed_core velane_installed_imageio)
  set_target_properties(${lib} PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${VELANE_LIB_OUTPUT}
    LIBRARY_OUTPUT_DIRECTORY ${VELANE_LIB_OUTPUT})
  add_dependencies(${lib} velane_headers)
  target_include_directories(${lib} INTERFACE $<BUILD_INTERFACE:${VELANE_STAGED_INCLUDE}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${lib} INTERFACE cxx_std_17)
endforeach()

install(DIRECTORY ${VELANE_STAGED_INCLUDE}/velane DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(TARGETS ${velane_installed_core} EXPORT VelaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(TARGETS ${velane_installed_imageio} EXPORT VelaneImageioTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
set(VELANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Velane)
install(EXPORT VelaneTargets NAMESPACE Velane:: DESTINATION ${VELANE_CMAKE_DIR} COMPONENT development)
install(EXPORT VelaneImageioTargets NAMESPACE Velane:: DESTINATION ${VELANE_CMAKE_DIR} COMPONENT development)

# The CMake package finds the image libraries only for the imageio component.
set(VELANE_CORE_CMAKE_DEPENDENCIES)
if("Threads::Threads" IN_LIST velane_core_links)
  list(APPEND VELANE_CORE_CMAKE_DEPENDENCIES Threads)
endif()
foreach(format WEBP GIF TIFF HEIF)
  if(NOT VELANE_WITH_${format})
    set(VELANE_WITH_${format} OFF)
  endif()
endforeach()
configure_package_config_file(cmake/VelaneConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/VelaneConfig.cmake
  INSTALL_DESTINATION ${VELANE_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VelaneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VelaneConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/VelaneConfigVersion.cmake
  DESTINATION ${VELANE_CMAKE_DIR} COMPONENT development)

# pkg-config: velane (the component, the reader and the C interface) and velane-imageio.
# VELANE_IMAGEIO_PC_REQUIRES names the pkg-config modules of the further image
# readers built in, VELANE_IMAGEIO_PC_LIBS the libraries of those without one.
string(REPLACE " " ";" velane_pc_requires "libpng libjpeg ${VELANE_IMAGEIO_PC_REQUIRES}")
list(REMOVE_ITEM velane_pc_requires "")
list(REMOVE_DUPLICATES velane_pc_requires)
string(REPLACE ";" ", " VELANE_IMAGEIO_PC_REQUIRES_TEXT "${velane_pc_requires}")
file(RELATIVE_PATH VELANE_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
foreach(pc velane velane-imageio)
  configure_file(cmake/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
endforeach()

# The tool, and its manual page compressed as Debian wants it.
find_program(VELANE_GZIP gzip)
if(TARGET velane_cli)
  install(TARGETS velane_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  if(VELANE_GZIP)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/velane.1.gz
      COMMAND sh -c "'${VELANE_GZIP}' -9n -c '${CMAKE_CURRENT_SOURCE_DIR}/cli/velane.1' > velane.1.gz"
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cli/velane.1 VERBATIM)
    add_custom_target(velane_manpage ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/velane.1.gz)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/velane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
  else()
    install(FILES cli/velane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
  endif()
endif()

# A host's view checked in the build: every installed header compiles on its own
# as C++17 (the C interface's also as C), and the C example reads through the
# shared library.
if(VELANE_BUILD_TESTS)
  add_test(NAME PublicHeaders.CompileAlone COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER}
    -DCC=${CMAKE_C_COMPILER} -DINCLUDE_DIR=${VELANE_STAGED_INCLUDE} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/CheckHeaders.cmake)
  if(VELANE_BUILD_SHARED)
    add_executable(velane_c_example examples/c/read_pnm.c)
    set_target_properties(velane_c_example PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON)
    target_link_libraries(velane_c_example PRIVATE velane_shared)
    add_test(NAME CExample.ReadsFixture
      COMMAND velane_c_example ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/capi/hello_v01_M.pgm)
    set_tests_properties(CExample.ReadsFixture PROPERTIES PASS_REGULAR_EXPRESSION "version 1-M, 12 bytes")
  endif()
endif()

include(cmake/VelaneDebian.cmake)
