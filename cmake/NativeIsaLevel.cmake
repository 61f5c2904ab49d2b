# Instruction-set level of native x86_64 builds.
#
# Native builds exist to be run where they are built (tests, sanitizers,
# benchmarks), so they use the x86-64-v3 level (AVX2, BMI2) when the build
# machine has it: the generator then computes eight blocks per vector pass.
# On a machine without it, or with ZOQ_NATIVE_ISA_LEVEL set empty, they keep
# the baseline x86-64 instruction set.  Cross builds are not affected.
if(CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  return()
endif()

if(NOT DEFINED ZOQ_NATIVE_ISA_LEVEL)
  set(probe_source ${CMAKE_BINARY_DIR}/isa_level_probe.c)
  file(WRITE ${probe_source}
    "int main(void) { __builtin_cpu_init(); return __builtin_cpu_supports(\"x86-64-v3\") ? 0 : 1; }\n")
  try_run(probe_run_result probe_compile_result ${CMAKE_BINARY_DIR}/isa_level_probe
          SOURCES ${probe_source})
  if(probe_compile_result AND probe_run_result EQUAL 0)
    set(detected_level x86-64-v3)
  else()
    set(detected_level "")
  endif()
  set(ZOQ_NATIVE_ISA_LEVEL "${detected_level}" CACHE STRING
      "-march level of native x86_64 builds (empty: the compiler's baseline)")
endif()

if(ZOQ_NATIVE_ISA_LEVEL)
  message(STATUS "Native instruction-set level: ${ZOQ_NATIVE_ISA_LEVEL}")
  add_compile_options(-march=${ZOQ_NATIVE_ISA_LEVEL})
else()
  message(STATUS "Native instruction-set level: baseline x86-64")
endif()
