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
endfunction()

# Sanitizers for every target of the build: "address,undefined" or "thread"
# (scripts/test.sh --sanitize makes such builds beside the plain one).
set(RANKORA_SANITIZE "" CACHE STRING "Sanitizers: address,undefined or thread; empty for none")
if(RANKORA_SANITIZE)
  add_compile_options(-fsanitize=${RANKORA_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${RANKORA_SANITIZE})
endif()
