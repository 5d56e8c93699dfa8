# `cmake --install build --prefix DIR` puts the programs and the OCR models
# into one program folder, DIR/lib/letravo: LETRAVO's program folder is the
# folder of its executable, where every file it reads and writes lies, so the
# three programs and the models stay side by side as in build/bin. DIR/bin
# gets `letravo` and `standin-cad` as links into it (the program folder is
# found with links resolved), DIR/share the desktop entry and its icon.
# CMake lists every file it installed in build/install_manifest.txt, which is
# what scripts/uninstall.sh removes.
include(GNUInstallDirs)
set(LETRAVO_INSTALL_FOLDER ${CMAKE_INSTALL_LIBDIR}/letravo)

install(TARGETS letravo standin-cad RUNTIME DESTINATION ${LETRAVO_INSTALL_FOLDER})
if(LETRAVO_OCR_TOOL)
    install(TARGETS letravo-ocr RUNTIME DESTINATION ${LETRAVO_INSTALL_FOLDER})
    # The models the build put beside the tool, by the names it loads them by.
    install(FILES
        ${LETRAVO_PROGRAM_DIR}/letravo-ocr-det.onnx
        ${LETRAVO_PROGRAM_DIR}/letravo-ocr-cls.onnx
        ${LETRAVO_PROGRAM_DIR}/letravo-ocr-rec.onnx
        ${LETRAVO_PROGRAM_DIR}/letravo-ocr-rec-keys.txt
        ${LETRAVO_PROGRAM_DIR}/jpn.traineddata
        ${LETRAVO_PROGRAM_DIR}/Japanese.traineddata
        ${LETRAVO_PROGRAM_DIR}/eng.traineddata
        DESTINATION ${LETRAVO_INSTALL_FOLDER})
    # ONNX Runtime and the networks it runs, where the build fetched it.
    if(LETRAVO_OCR_RUNTIME_FILES)
        install(FILES ${LETRAVO_OCR_RUNTIME_FILES} DESTINATION ${LETRAVO_INSTALL_FOLDER}/onnxruntime)
    endif()
endif()
# The sample plan, for a first try with the stand-in CAD.
install(FILES ${PROJECT_SOURCE_DIR}/tools/standin-cad/sample/floorplan.png
        DESTINATION ${LETRAVO_INSTALL_FOLDER}/sample)

set(links ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${links})
foreach(program letravo standin-cad)
    file(CREATE_LINK ../${LETRAVO_INSTALL_FOLDER}/${program} ${links}/${program} SYMBOLIC)
    install(PROGRAMS ${links}/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/desktop/letravo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/desktop/letravo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
