# A Debian package of the installed layout: `cpack -G DEB` in a build tree
# (after building it) makes zoq_VERSION_ARCH.deb with zoq, the plug-ins and
# the cluster scripts under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zoq)
set(CPACK_PACKAGE_VENDOR "zoq")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Metered WalkSAT solver plug-in and its reference host, the zoq command")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "zoq developers")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The target's architecture, not the build machine's: the aarch64 build
# packages the product for arm64.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()
# The C and C++ runtimes the command and the plug-ins link; the cluster
# scripts run GNU parallel or Slurm, which they name when missing.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "parallel, slurm-client")
include(CPack)
