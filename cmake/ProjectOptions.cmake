# Warnings, sanitizers and the test helper shared by every component.
add_library(zc_options INTERFACE)
target_compile_options(zc_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
  -Wno-sign-conversion -Wnon-virtual-dtor -Woverloaded-virtual -Wsuggest-override)
if(ZC_WERROR)
  target_compile_options(zc_options INTERFACE -Werror)
endif()
# GCC at -O2 vectorises only loops whose length is a multiple of the vector
# width; the audio loops (gains, averages, copies) have any length. Vector
# lanes run the same operations as the scalar loop, so the samples do not
# change (no reassociation, and no fused multiply-add on the baseline target).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(zc_options INTERFACE -fvect-cost-model=dynamic)
endif()

if(ZC_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(ZC_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(ZC_SANITIZE STREQUAL "fuzzer")
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT ZC_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ZC_SANITIZE must be empty, address, thread or fuzzer")
endif()

# Debug information: line tables are all a backtrace or a sanitizer's report
# needs, and full information made about a third of an optimised file's
# compile time. The sanitizer trees and the cross-built Windows tree are only
# tested, never stepped through, so they take line tables throughout; the main
# tree keeps full information for its libraries and tools (profiling, gdb).
set(zc_line_tables $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
if(NOT ZC_SANITIZE STREQUAL "" OR CMAKE_CROSSCOMPILING)
  add_compile_options(${zc_line_tables})
endif()

# Those trees also compile each target's files a few at a time as one (unity
# build): most of a test file's compile time goes to the same headers (GTest,
# nlohmann-json, the plug-in's), and so it took half the time (AddressSanitizer
# tree, two cores: 656 s -> 283 s). The main tree compiles every file on its
# own, as a developer's tree must, and so checks that each one stands alone.
# Kernel files keep their own options and are never merged (zc_kernel_sources).
if(NOT DEFINED CMAKE_UNITY_BUILD AND (NOT ZC_SANITIZE STREQUAL "" OR CMAKE_CROSSCOMPILING))
  set(CMAKE_UNITY_BUILD ON)
endif()

# zc_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l1 l2])
# One GoogleTest executable; its cases are registered with CTest one by one
# (under an emulator, the whole program as one test: see below).
# Label "sanitize" marks suites that the sanitizer trees run.
function(zc_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} zc_options GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_options(${T_NAME} PRIVATE ${zc_line_tables})
  # Test discovery splits a list value into separate properties, so the labels
  # travel as one text ("sanitize,tsan"); ctest -L takes a regex and still
  # selects by each name.
  string(REPLACE ";" "," labels "${T_LABELS}")
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator (Wine) starting a program costs more than most cases
    # take, so each program is one CTest test running all of its cases; a
    # failure's output names the case.
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}")
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}")
  endif()
  # One target per label (zc_tests_sanitize, zc_tests_tsan, ...) so a sanitizer
  # tree builds only the suites it runs.
  foreach(label IN LISTS T_LABELS)
    if(NOT TARGET zc_tests_${label})
      add_custom_target(zc_tests_${label})
    endif()
    add_dependencies(zc_tests_${label} ${T_NAME})
  endforeach()
endfunction()

# zc_add_fuzzer(NAME name SOURCES a.cpp LIBS ...) — only in the fuzzer tree.
function(zc_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(ZC_SANITIZE STREQUAL "fuzzer")
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} zc_options)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    # Every fuzz target, so the fuzzer tree builds only these.
    if(NOT TARGET zc_fuzzers)
      add_custom_target(zc_fuzzers)
    endif()
    add_dependencies(zc_fuzzers ${F_NAME})
  endif()
endfunction()

# zc_kernel_sources(target) — the rule for processor-specific kernels, for
# every target that compiles them. A file named after an instruction set
# (dspkit/Isa.h) holds the kernels built for that set: <Name>Plain.cpp,
# <Name>Avx.cpp, <Name>Avx2Fma.cpp, <Name>Avx512.cpp. A kernel rounds a
# multiply and an add as one only where it says so (FMA intrinsics); every
# other build gives the samples of the plain one. So in these files the
# compiler never fuses them of its own, whatever the set allows.
# No fuzz target feeds audio through the kernels, and in the fuzzer tree their
# checks and coverage made them the slowest files to compile by far (the
# AVX-512 one 87 s against 11 s plain), so that tree builds them without; the
# AddressSanitizer tree, whose tests run them, keeps every check.
function(zc_kernel_sources target)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "(Plain|Avx|Avx2Fma|Avx512)\\.cpp$")
  set(options -ffp-contract=off)
  if(ZC_SANITIZE STREQUAL "fuzzer")
    list(APPEND options -fno-sanitize=all)
  endif()
  if(sources)
    set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
endfunction()

# zc_component(NAME lib PUBLIC_LIBS a b) — a static library of every *.cpp in the
# calling folder (an interface library while the folder has headers only).
function(zc_component)
  cmake_parse_arguments(C "" "NAME" "PUBLIC_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${C_NAME} STATIC ${sources})
    target_include_directories(${C_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${C_NAME} PUBLIC ${C_PUBLIC_LIBS} PRIVATE zc_options)
    zc_kernel_sources(${C_NAME})
  else()
    add_library(${C_NAME} INTERFACE)
    target_include_directories(${C_NAME} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${C_NAME} INTERFACE ${C_PUBLIC_LIBS})
  endif()
endfunction()
