# Instruction-set level of native x86_64 builds: ZOQ_NATIVE_ISA_LEVEL, one of
# the x86-64 psABI levels.
#
# The level decides which instructions the compiler emits, and so the fuel
# the metered plug-in charges and its runtime signature.  It is never taken
# from the build machine: the baseline x86-64 by default, so that every
# x86_64 machine builds the same plug-in and gets the same fuel, and a build
# runs on any x86_64 machine.  The native-v2, native-v3 and native-v4 presets
# name the higher levels; the speed benchmarks time native-v3 (AVX2 and BMI2:
# the generator computes eight blocks per vector pass), whose builds run only
# on machines that have it.  Cross builds are not affected.
set(ZOQ_NATIVE_ISA_LEVELS x86-64 x86-64-v2 x86-64-v3 x86-64-v4)
set(ZOQ_NATIVE_ISA_LEVEL x86-64 CACHE STRING
    "-march level of native x86_64 builds: x86-64 (the baseline), x86-64-v2, x86-64-v3 or x86-64-v4")
set_property(CACHE ZOQ_NATIVE_ISA_LEVEL PROPERTY STRINGS ${ZOQ_NATIVE_ISA_LEVELS})

if(CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  return()
endif()

if(NOT ZOQ_NATIVE_ISA_LEVEL IN_LIST ZOQ_NATIVE_ISA_LEVELS)
  list(JOIN ZOQ_NATIVE_ISA_LEVELS ", " levels)
  message(FATAL_ERROR
    "ZOQ_NATIVE_ISA_LEVEL is '${ZOQ_NATIVE_ISA_LEVEL}'; it takes one of ${levels}")
endif()
message(STATUS "Native instruction-set level: ${ZOQ_NATIVE_ISA_LEVEL}")
# The baseline is the compiler's default for the target; naming it would
# change nothing but the command lines.
if(NOT ZOQ_NATIVE_ISA_LEVEL STREQUAL "x86-64")
  add_compile_options(-march=${ZOQ_NATIVE_ISA_LEVEL})
endif()
