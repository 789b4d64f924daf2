# `cmake --install`: the framework, its services and plug-ins, the message
# catalogue and kelmask into the usual folders of a prefix. The framework
# finds its plug-ins and catalogue beside libKELProvider10.so, so all of them
# share the library folder; programs find the libraries through their RPATH.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KEL_INSTALL_LIBRARIES KELProvider10 VRAXDataCnvLib VRAXTraceLib VRAXOSLib
    libKELNIDPrvLib libKELEMLPrvLib libKELCCNPrvLib libKELCOLPrvLib libKELHASHPrvLib
    libKELAGEPrvLib libKELLKPPrvLib libVRAXLDSTRXLib)
foreach(library ${KEL_INSTALL_LIBRARIES})
  if(TARGET ${library})
    install(TARGETS ${library} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/catalog/VRAXErrMsgs_EN.xml DESTINATION ${CMAKE_INSTALL_LIBDIR})
file(GLOB KEL_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR}/include/*.h)
install(FILES ${KEL_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET kelmask)
  install(TARGETS kelmask RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/examples/c_host/main.c
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/c_host)

# pkg-config: `pkg-config --cflags --libs kel`. The prefix is found from the
# file's own folder, so a tree installed with `--prefix` anywhere works.
file(RELATIVE_PATH KEL_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/kel.pc.in ${CMAKE_BINARY_DIR}/kel.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# CMake: find_package(KEL) gives the imported target KEL::KELProvider10.
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KELConfig.cmake.in ${CMAKE_BINARY_DIR}/KELConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KEL
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KELConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/KELConfig.cmake ${CMAKE_BINARY_DIR}/KELConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KEL)
