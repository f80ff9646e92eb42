# Build helpers shared by every folder.
#
# VV_WINDOWS is true in the 32-bit MinGW build (tests run under Wine),
# false in the native Linux build.
if(WIN32)
  set(VV_WINDOWS TRUE)
  add_compile_definitions(VV_WINDOWS=1)
  # Link the runtime statically (winpthread included) so that nothing but
  # system DLLs is needed.
  add_link_options(-static-libgcc -static-libstdc++)
  set(CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS} -static")
  set(CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} -static")
  enable_language(RC)
else()
  set(VV_WINDOWS FALSE)
  # Each shared library binds to its own copies of the static libraries it
  # holds (every stand-in and the conduit carry vv_platform), as a DLL
  # does; otherwise the first library loaded would lend its copy to all.
  set(CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} -Wl,-Bsymbolic")
endif()

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
endif()

# VV_FUZZ (clang): every library is built with the fuzzer's coverage and
# the sanitizers, and tests/fuzz adds one libFuzzer program per reader.
option(VV_FUZZ "Build the libFuzzer programs (clang)" OFF)
if(VV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

macro(vv_setup_testing)
  if(VV_WINDOWS)
    # GoogleTest is built from source with the cross compiler.
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set(VV_GTEST_LIBS gtest gmock gtest_main)
    # One Wine prefix per CTest run, made before the first test program
    # starts and removed after the last.
    add_test(NAME wine_prefix_init COMMAND ${CMAKE_SOURCE_DIR}/cmake/wine-run --init)
    add_test(NAME wine_prefix_remove COMMAND ${CMAKE_SOURCE_DIR}/cmake/wine-run --remove)
    set_tests_properties(wine_prefix_init PROPERTIES
      FIXTURES_SETUP wine ENVIRONMENT "VV_BINARY_DIR=${CMAKE_BINARY_DIR}")
    set_tests_properties(wine_prefix_remove PROPERTIES
      FIXTURES_CLEANUP wine ENVIRONMENT "VV_BINARY_DIR=${CMAKE_BINARY_DIR}")
  else()
    find_package(GTest REQUIRED)
    set(VV_GTEST_LIBS GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
endmacro()

# vv_test(<name> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest program and registers it with CTest. In the Windows
# build CTest runs it through CMAKE_CROSSCOMPILING_EMULATOR (wine).
function(vv_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${VV_GTEST_LIBS})
  if(VV_WINDOWS)
    # The conduit's string table, so that LoadStringA from the program's
    # own module finds the texts (natively they are compiled in).
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/conduit/conduit_strings.rc)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "VV_SOURCE_DIR=${CMAKE_SOURCE_DIR};VV_BINARY_DIR=${CMAKE_BINARY_DIR}"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(VV_WINDOWS)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()
