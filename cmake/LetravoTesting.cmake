# letravo_add_qtest(NAME name SOURCES ... LIBRARIES ... [LABELS ...] [ENVIRONMENT ...]
#                   [TIMEOUT seconds] [WRAPPER command...])
#
# A QtTest executable in build/tests (not in the program folder, which holds
# only what ships) registered with CTest. Widget tests run on the offscreen
# platform unless ENVIRONMENT says otherwise; WRAPPER runs the test through a
# script, for the end-to-end tests that need a private X server and bus.
function(letravo_add_qtest)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBRARIES;LABELS;ENVIRONMENT;WRAPPER" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBRARIES})
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_compile_definitions(${T_NAME} PRIVATE
        LETRAVO_PROGRAM_DIR="${LETRAVO_PROGRAM_DIR}"
        LETRAVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        LETRAVO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
    add_test(NAME ${T_NAME} COMMAND ${T_WRAPPER} $<TARGET_FILE:${T_NAME}>)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        LABELS "${T_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;${T_ENVIRONMENT}")
endfunction()
