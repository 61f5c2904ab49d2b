# lit configuration of the metering pass's IR fixtures.  Each fixture runs
# opt with the pass plug-in and checks the output with FileCheck, the way
# LLVM tests its own passes.
#
# Parameters (lit --param NAME=VALUE), given by tests/metering/CMakeLists.txt:
#   plugin     the built pass plug-in
#   tools      LLVM 19's bin directory (opt, llc, clang++, FileCheck, not)
#   exec_root  where lit keeps temporary files, in the build tree
import os

import lit.formats

config.name = "zoq-metering-pass"
config.test_format = lit.formats.ShTest(execute_external=False)
config.suffixes = [".ll", ".test"]
config.test_source_root = os.path.dirname(__file__)
config.test_exec_root = lit_config.params["exec_root"]

config.environment["PATH"] = os.pathsep.join(
    [lit_config.params["tools"], config.environment.get("PATH", os.environ.get("PATH", ""))])
config.substitutions.append(("%plugin", lit_config.params["plugin"]))
