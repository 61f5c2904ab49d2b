# Metering: the LLVM pass plug-in (metering/pass/) that instruments every
# metered translation unit of the shared object.
#
# The plug-in runs inside clang, so it is built for the build machine with
# the build machine's clang and LLVM 19, as a project of its own: also when
# this project cross-compiles everything else for aarch64.
#
#   ZOQ_METERING_PASS_PLUGIN  path of the built plug-in
#   ZOQ_LLVM_TOOLS_DIR        directory of opt, FileCheck and llc (tests)
#   zoq_meter_target(target)  compiles the target's sources with the pass

find_program(ZOQ_LLVM_CONFIG NAMES llvm-config-19 llvm-config
  HINTS /usr/lib/llvm-19/bin NO_CMAKE_FIND_ROOT_PATH REQUIRED)
execute_process(COMMAND ${ZOQ_LLVM_CONFIG} --cmakedir
  OUTPUT_VARIABLE ZOQ_LLVM_CMAKE_DIR OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${ZOQ_LLVM_CONFIG} --bindir
  OUTPUT_VARIABLE ZOQ_LLVM_TOOLS_DIR OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

if(ZOQ_METERING)
  include(ExternalProject)
  set(ZOQ_METERING_PASS_BINARY_DIR ${CMAKE_BINARY_DIR}/metering-pass)
  set(ZOQ_METERING_PASS_PLUGIN ${ZOQ_METERING_PASS_BINARY_DIR}/zoq_metering_pass.so)
  find_program(ZOQ_NATIVE_CXX NAMES clang++-19 HINTS ${ZOQ_LLVM_TOOLS_DIR}
    NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  ExternalProject_Add(zoq_metering_pass
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/metering/pass
    BINARY_DIR ${ZOQ_METERING_PASS_BINARY_DIR}
    CMAKE_ARGS
      -DCMAKE_CXX_COMPILER=${ZOQ_NATIVE_CXX}
      -DCMAKE_BUILD_TYPE=Release
      -DLLVM_DIR=${ZOQ_LLVM_CMAKE_DIR}
      -DCMAKE_COMPILE_WARNING_AS_ERROR=${ZOQ_WERROR}
    # The inner build decides what is out of date; it is a no-op when the
    # pass has not changed, and then the plug-in keeps its time stamp.
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${ZOQ_METERING_PASS_PLUGIN}
    USES_TERMINAL_BUILD ON)
endif()

# Compiles every source of `target` with the metering pass.  The pass itself
# marks each function it meters for code generation without tail calls (each
# function commits after its last call) and without the machine outliner (no
# code shared between functions).  Objects rebuild when the plug-in does.
#
# zoq_meter_target(target PROFILE) adds the pass's profile counters (fuel per
# function, source line and call site; include/zoq/profile_tables.h), with
# line tables for the source lines.  Clang parses -mllvm options before it
# loads pass plug-ins, so the plug-in is also loaded as a frontend plug-in
# (-fplugin), which registers the pass's option in time.
function(zoq_meter_target target)
  if(NOT ZOQ_METERING)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 METER "PROFILE" "" "")
  add_dependencies(${target} zoq_metering_pass)
  target_compile_options(${target} PRIVATE -fpass-plugin=${ZOQ_METERING_PASS_PLUGIN})
  # A metered path must depend on the instance and the seed alone, never on
  # where the allocator puts a block.  The loop vectoriser and loop load
  # elimination guard a transformed loop with a run-time test of how far
  # apart two buffers lie, and take the other version of the loop when they
  # are close; the two versions charge differently.  Asking for no such
  # test keeps those loops in their one plain form.
  target_compile_options(${target} PRIVATE
    "SHELL:-mllvm -runtime-memory-check-threshold=0"
    "SHELL:-mllvm -vectorize-memory-check-threshold=0"
    "SHELL:-mllvm -runtime-check-per-loop-load-elim=0")
  if(METER_PROFILE)
    target_compile_options(${target} PRIVATE -gline-tables-only
      -fplugin=${ZOQ_METERING_PASS_PLUGIN} "SHELL:-mllvm -zoq-metering-profile")
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    if(source MATCHES "^\\$<")
      continue()  # object files of other targets, not compiled here
    endif()
    set_property(SOURCE ${source} TARGET_DIRECTORY ${target}
      APPEND PROPERTY OBJECT_DEPENDS ${ZOQ_METERING_PASS_PLUGIN})
  endforeach()
endfunction()
