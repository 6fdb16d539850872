# Every option of the build, in one place, then the warnings and the language
# level that every target of ours links PRIVATE.
#
#   RANKORA_BUILD_GUI           the Qt desktop program (and its tests)
#   RANKORA_BUILD_BENCH         the benchmark programs; on when Google Benchmark is found
#   RANKORA_FUZZ                the libFuzzer targets (needs clang)
#   RANKORA_WITH_CALC           the live LibreOffice Calc link; on when the SDK is found (Linux)
#   RANKORA_WITH_EXCEL          the link to a running Microsoft Excel (Windows builds)
#   RANKORA_SANITIZE            sanitizers for every target: address,undefined or thread
#   RANKORA_WARNINGS_AS_ERRORS  a warning fails the build (the test script and CI)
option(RANKORA_BUILD_GUI "Build the Qt desktop program" ON)
option(RANKORA_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(RANKORA_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

find_package(benchmark QUIET)
option(RANKORA_BUILD_BENCH "Build the benchmark programs (needs Google Benchmark)" ${benchmark_FOUND})
if(RANKORA_BUILD_BENCH AND NOT benchmark_FOUND)
  message(FATAL_ERROR "RANKORA_BUILD_BENCH is on, but Google Benchmark was not found: install "
                      "libbenchmark-dev or turn RANKORA_BUILD_BENCH off.")
endif()

# The Calc link needs the LibreOffice SDK: its C++ API headers are generated
# by the SDK's cppumaker, and the UNO runtime is found in the office's
# program folder at run time. The Windows build has no Calc link: the UNO SDK
# for Windows is not at hand.
set(RANKORA_LIBREOFFICE_SDK "/usr/lib/libreoffice/sdk" CACHE PATH
    "The LibreOffice SDK (bin/cppumaker, include/, lib/)")
set(RANKORA_LIBREOFFICE_PROGRAM "/usr/lib/libreoffice/program" CACHE PATH
    "The office's program folder (fundamentalrc, types.rdb, UNO runtime libraries)")
set(RANKORA_LIBREOFFICE_SDK_FOUND OFF)
if(NOT WIN32 AND EXISTS ${RANKORA_LIBREOFFICE_SDK}/bin/cppumaker
   AND EXISTS ${RANKORA_LIBREOFFICE_SDK}/include/com/sun/star/uno/Reference.hxx
   AND EXISTS ${RANKORA_LIBREOFFICE_SDK}/lib/libuno_cppu.so
   AND EXISTS ${RANKORA_LIBREOFFICE_PROGRAM}/types.rdb
   AND EXISTS ${RANKORA_LIBREOFFICE_PROGRAM}/types/offapi.rdb)
  set(RANKORA_LIBREOFFICE_SDK_FOUND ON)
endif()
option(RANKORA_WITH_CALC "Build the live LibreOffice Calc link (needs the LibreOffice SDK)"
       ${RANKORA_LIBREOFFICE_SDK_FOUND})
if(RANKORA_WITH_CALC AND WIN32)
  message(FATAL_ERROR "The LibreOffice Calc link is built on Linux only; turn RANKORA_WITH_CALC off.")
endif()
if(RANKORA_WITH_CALC AND NOT RANKORA_LIBREOFFICE_SDK_FOUND)
  message(FATAL_ERROR "RANKORA_WITH_CALC is on, but no LibreOffice SDK was found at "
                      "${RANKORA_LIBREOFFICE_SDK} (with the office at ${RANKORA_LIBREOFFICE_PROGRAM}). "
                      "Install libreoffice-dev, point RANKORA_LIBREOFFICE_SDK and "
                      "RANKORA_LIBREOFFICE_PROGRAM at it, or turn RANKORA_WITH_CALC off.")
endif()

# Excel is reached over COM automation, which only Windows has.
if(WIN32)
  option(RANKORA_WITH_EXCEL "Build the link to a running Microsoft Excel" ON)
else()
  set(RANKORA_WITH_EXCEL OFF)
endif()

# Sanitizers for every target of the build (scripts/test.sh --sanitize makes
# such builds beside the plain one).
set(RANKORA_SANITIZE "" CACHE STRING "Sanitizers: address,undefined or thread; empty for none")
if(RANKORA_SANITIZE)
  add_compile_options(-fsanitize=${RANKORA_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${RANKORA_SANITIZE})
endif()

# Warnings and the language level, linked PRIVATE into every target of ours.
add_library(rankora_options INTERFACE)
add_library(rankora::options ALIAS rankora_options)
target_compile_features(rankora_options INTERFACE cxx_std_20)
target_compile_options(rankora_options INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wpedantic>)
if(RANKORA_WARNINGS_AS_ERRORS)
  target_compile_options(rankora_options INTERFACE $<$<CXX_COMPILER_ID:GNU,Clang>:-Werror>)
  # Under the sanitizers GCC 12 sees uninitialised members inside
  # libstdc++'s own <regex> and <functional> that are not there; it stays a
  # warning in those builds, an error in every other.
  if(RANKORA_SANITIZE)
    target_compile_options(rankora_options INTERFACE
      $<$<CXX_COMPILER_ID:GNU>:-Wno-error=maybe-uninitialized>)
  endif()
endif()

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# The release date as the manual pages give it ("September 2014") and as
# AppStream takes it (a day: the first of the month, as only the month is
# known), both from RANKORA_RELEASE_DATE.
if(NOT RANKORA_RELEASE_DATE MATCHES "^\\(([A-Z][a-z]+), ([0-9][0-9][0-9][0-9])\\)$")
  message(FATAL_ERROR "RANKORA_RELEASE_DATE is not \"(Month, year)\": ${RANKORA_RELEASE_DATE}")
endif()
set(_month_name ${CMAKE_MATCH_1})
set(_year ${CMAKE_MATCH_2})
set(RANKORA_RELEASE_MONTH "${_month_name} ${_year}")
set(_months January February March April May June July August September October November December)
list(FIND _months ${_month_name} _month)
if(_month LESS 0)
  message(FATAL_ERROR "RANKORA_RELEASE_DATE names no month: ${RANKORA_RELEASE_DATE}")
endif()
math(EXPR _month "${_month} + 1")
string(LENGTH "${_month}" _digits)
if(_digits EQUAL 1)
  set(_month "0${_month}")
endif()
set(RANKORA_RELEASE_DAY "${_year}-${_month}-01")

# Header-only version information generated from the project version.
configure_file(${PROJECT_SOURCE_DIR}/cmake/version.h.in ${PROJECT_BINARY_DIR}/generated/rankora/version.h @ONLY)
add_library(rankora_version INTERFACE)
add_library(rankora::version ALIAS rankora_version)
target_include_directories(rankora_version INTERFACE ${PROJECT_BINARY_DIR}/generated)

# One of our static libraries: rankora_<name> with the alias rankora::<name>,
# the sources' folder tree as its include root, C++20 and our warnings.
#   rankora_add_library(<name> <sources>... [PUBLIC <libs>...] [PRIVATE <libs>...])
function(rankora_add_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC;PRIVATE")
  add_library(rankora_${name} STATIC ${arg_UNPARSED_ARGUMENTS})
  add_library(rankora::${name} ALIAS rankora_${name})
  target_include_directories(rankora_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_features(rankora_${name} PUBLIC cxx_std_20)
  target_link_libraries(rankora_${name} PUBLIC ${arg_PUBLIC} PRIVATE rankora::options ${arg_PRIVATE})
  # rankora-cli's modules are shared libraries made of these, so their code is
  # position-independent; no function of them is replaced at run time, so
  # calls among them stay direct and may be inlined as in a program.
  if(NOT WIN32)
    set_target_properties(rankora_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(rankora_${name} PRIVATE -fno-semantic-interposition)
  endif()
endfunction()
