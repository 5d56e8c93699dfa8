# LibreCAD's bridge (tools/librecad-bridge) is a Qt 5 plugin, so it is a
# CMake project of its own, built into build/librecad-bridge when LibreCAD
# 2.2.0 and Qt 5's development files are there, and left out with a message
# when they are not.
find_program(LETRAVO_LIBRECAD librecad)
find_file(LETRAVO_QT5_CONFIG Qt5Config.cmake
          PATH_SUFFIXES lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/Qt5 lib/cmake/Qt5)
set(LETRAVO_BRIDGE_DIR ${CMAKE_BINARY_DIR}/librecad-bridge)
if(LETRAVO_LIBRECAD AND LETRAVO_QT5_CONFIG)
    include(ExternalProject)
    ExternalProject_Add(librecad-bridge
        SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/librecad-bridge
        BINARY_DIR ${CMAKE_BINARY_DIR}/librecad-bridge-build
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DBRIDGE_OUTPUT_DIR=${LETRAVO_BRIDGE_DIR}
        BUILD_ALWAYS ON
        INSTALL_COMMAND "")
    set(LETRAVO_BRIDGE_PLUGIN ${LETRAVO_BRIDGE_DIR}/libletravo_bridge.so)
else()
    message(STATUS "LibreCAD's bridge is not built: it needs the librecad and qtbase5-dev "
                   "packages (librecad: ${LETRAVO_LIBRECAD}, Qt 5: ${LETRAVO_QT5_CONFIG})")
endif()
