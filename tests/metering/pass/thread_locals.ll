; The accumulators are declared thread-local with the initial-exec model:
; a thread-pointer offset from the GOT, without a __tls_get_addr call on
; x86_64 or a TLS descriptor call on aarch64, also in position-independent
; code for a shared object.  An existing declaration gets the model too.
;
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering,verify -S %s | FileCheck %s --check-prefix=IR
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering %s -o %t.bc
; RUN: llc -O2 -mtriple=x86_64-linux-gnu -relocation-model=pic %t.bc -o - | FileCheck %s --check-prefix=X86
; RUN: llc -O2 -mtriple=aarch64-linux-gnu -relocation-model=pic %t.bc -o - | FileCheck %s --check-prefix=AARCH64

; IR: @__thread_local_fuel_used = external thread_local(initialexec) global i64
; IR: @__thread_local_runtime_signature = external hidden thread_local(initialexec) global i64

; X86-NOT:   __tls_get_addr
; X86:       __thread_local_fuel_used@GOTTPOFF(%rip)
; X86:       %fs:
; X86-NOT:   __tls_get_addr

; AARCH64-NOT: tlsdesc
; AARCH64:     :gottprel:__thread_local_fuel_used
; AARCH64:     TPIDR_EL0
; AARCH64-NOT: tlsdesc

@__thread_local_fuel_used = external thread_local global i64

define i64 @work(i64 %x) {
  %y = mul i64 %x, %x
  ret i64 %y
}
