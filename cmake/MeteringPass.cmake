# Metering: the LLVM pass plug-in that instruments every metered translation
# unit of the shared object.  (Placeholder until the pass lands: metering is
# a no-op.)
function(zoq_meter_target target)
endfunction()
