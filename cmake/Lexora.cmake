# Shared build helpers: warnings, sanitizers, one library per subsystem,
# one test executable per test file, and embedded data files.

set(LEXORA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wformat=2
    -Wimplicit-fallthrough)

add_library(lexora_options INTERFACE)
target_compile_features(lexora_options INTERFACE cxx_std_20)
target_compile_options(lexora_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:${LEXORA_WARNINGS}>)
if(LEXORA_SANITIZE)
  target_compile_options(lexora_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # The instrumentation misleads GCC's flow analysis into false alarms inside
  # the standard library's own headers (std::regex's states).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(lexora_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-maybe-uninitialized>)
  endif()
  target_link_options(lexora_options INTERFACE -fsanitize=address,undefined)
endif()
if(LEXORA_BUILD_FUZZ)
  # Coverage for libFuzzer in every library; the fuzz programs add the
  # libFuzzer entry at link time (fuzz/CMakeLists.txt).
  target_compile_options(lexora_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_link_options(lexora_options INTERFACE -fsanitize=address,undefined)
endif()
if(LEXORA_TSAN)
  target_compile_options(lexora_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(lexora_options INTERFACE -fsanitize=thread)
endif()
target_include_directories(lexora_options INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/gen)

# lexora_library(NAME SRCS a.cc b.cc DEPS x y)
# Makes the static library lexora_NAME with alias lexora::NAME.
function(lexora_library name)
  cmake_parse_arguments(arg "" "" "SRCS;DEPS" ${ARGN})
  add_library(lexora_${name} STATIC ${arg_SRCS})
  add_library(lexora::${name} ALIAS lexora_${name})
  target_link_libraries(lexora_${name} PUBLIC lexora_options ${arg_DEPS})
endfunction()

# lexora_test(NAME SRCS a_test.cc DEPS lexora::x [LABELS l])
# One GoogleTest executable, registered with CTest test by test.
# The test framework's headers cost most of a small test file's compile
# time: they are compiled once, into a header every test reuses.
function(lexora_test_pch)
  if(TARGET lexora_test_pch)
    return()
  endif()
  add_library(lexora_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/test_pch.cc)
  target_link_libraries(lexora_test_pch PRIVATE lexora_options GTest::gtest GTest::gmock)
  target_precompile_headers(lexora_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> <algorithm> <map> <memory> <string> <string_view> <vector>)
endfunction()

function(lexora_test name)
  cmake_parse_arguments(arg "" "TIMEOUT" "SRCS;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${arg_SRCS})
  target_link_libraries(${name} PRIVATE lexora_options GTest::gtest GTest::gtest_main GTest::gmock ${arg_DEPS})
  lexora_test_pch()
  target_precompile_headers(${name} REUSE_FROM lexora_test_pch)
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES TIMEOUT ${arg_TIMEOUT} LABELS "${arg_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# lexora_embed(TARGET name FUNCTION ns::Func FILES key=path ...)
# Compiles data files into the program without passing them through the C++
# compiler: an assembler file pulls each one in with .incbin, every blob
# page-aligned (so its pages can be handed back to the system after use), and a
# small generated source returns the table of (key, bytes) as
#   std::span<const lexora::res::Blob> ns::Func();
# declared in res/blob.h. A missing file stops the configure step.
function(lexora_embed)
  cmake_parse_arguments(arg "" "TARGET;FUNCTION" "FILES" ${ARGN})
  set(asm "${PROJECT_BINARY_DIR}/gen/embed/${arg_TARGET}.S")
  set(src "${PROJECT_BINARY_DIR}/gen/embed/${arg_TARGET}.cc")
  set(asm_text "")
  set(decls "")
  set(rows "")
  set(deps "")
  set(i 0)
  foreach(pair IN LISTS arg_FILES)
    string(FIND "${pair}" "=" eq)
    if(eq EQUAL -1)
      message(FATAL_ERROR "lexora_embed(${arg_TARGET}): '${pair}' is not key=path")
    endif()
    string(SUBSTRING "${pair}" 0 ${eq} key)
    math(EXPR from "${eq} + 1")
    string(SUBSTRING "${pair}" ${from} -1 path)
    if(NOT IS_ABSOLUTE "${path}")
      set(path "${CMAKE_CURRENT_SOURCE_DIR}/${path}")
    endif()
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "lexora_embed(${arg_TARGET}): missing data file ${path} for ${key}")
    endif()
    list(APPEND deps "${path}")
    set(sym "lexora_blob_${arg_TARGET}_${i}")
    string(APPEND asm_text
      "  .balign 4096\n  .global ${sym}\n${sym}:\n  .incbin \"${path}\"\n"
      "  .global ${sym}_end\n${sym}_end:\n  .byte 0\n")
    string(APPEND decls "extern const unsigned char ${sym}[];\nextern const unsigned char ${sym}_end[];\n")
    string(APPEND rows "    {\"${key}\", {${sym}, static_cast<std::size_t>(${sym}_end - ${sym})}},\n")
    math(EXPR i "${i} + 1")
  endforeach()
  string(REPLACE "::" ";" parts "${arg_FUNCTION}")
  list(POP_BACK parts fname)
  list(JOIN parts "::" ns)
  file(CONFIGURE OUTPUT "${asm}" CONTENT
    "  .section .rodata.lexora_embed_${arg_TARGET},\"a\"\n${asm_text}  .balign 4096\n  .section .note.GNU-stack,\"\",@progbits\n")
  file(CONFIGURE OUTPUT "${src}" CONTENT
"// Generated by lexora_embed; do not edit.
#include \"res/blob.h\"

extern \"C\" {
${decls}}

namespace ${ns} {
std::span<const lexora::res::Blob> ${fname}() {
  static const lexora::res::Blob kBlobs[] = {
${rows}  };
  return kBlobs;
}
}  // namespace ${ns}
")
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${deps}")
  add_library(${arg_TARGET} STATIC "${asm}" "${src}")
  target_link_libraries(${arg_TARGET} PUBLIC lexora_options)
endfunction()
