# Warnings and the language level, linked PRIVATE into every target of ours.
add_library(rankora_options INTERFACE)
add_library(rankora::options ALIAS rankora_options)
target_compile_features(rankora_options INTERFACE cxx_std_20)
target_compile_options(rankora_options INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wpedantic>)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# Header-only version information generated from the project version.
configure_file(${PROJECT_SOURCE_DIR}/cmake/version.h.in ${PROJECT_BINARY_DIR}/generated/rankora/version.h @ONLY)
add_library(rankora_version INTERFACE)
add_library(rankora::version ALIAS rankora_version)
target_include_directories(rankora_version INTERFACE ${PROJECT_BINARY_DIR}/generated)
