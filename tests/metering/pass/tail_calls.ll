; No tail call survives: `tail` markers are cleared, the commit that follows
; the last call is `notail`, and the back end is told not to form sibling
; calls, so on both targets the call returns into the function, which then
; commits.
;
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering,verify -S %s | FileCheck %s --check-prefix=IR
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering %s -o %t.bc
; RUN: llc -O2 -mtriple=x86_64-linux-gnu -relocation-model=pic %t.bc -o - | FileCheck %s --check-prefix=X86
; RUN: llc -O2 -mtriple=aarch64-linux-gnu -relocation-model=pic %t.bc -o - | FileCheck %s --check-prefix=AARCH64

declare i64 @callee(i64)
declare void @void_callee()

; IR-LABEL: define i64 @last_call_is_tail(
; IR-NOT:     tail call i64 @callee
; IR:         %r = call i64 @callee(i64 %y)
; IR:         notail call void @__commit_tls()
; IR-NEXT:    ret i64 %r
; IR-LABEL: define void @void_tail_call(
; IR:         call void @void_callee()
; IR-NEXT:    notail call void @__commit_tls()
; IR-NEXT:    ret void
; IR: attributes #{{[0-9]+}} = { "disable-tail-calls"="true" "nooutline" }

; X86-LABEL: last_call_is_tail:
; X86-NOT:     jmp{{.*}}callee
; X86:         callq callee@PLT
; X86:         callq __commit_tls
; X86:         retq
; X86-LABEL: void_tail_call:
; X86-NOT:     jmp{{.*}}callee
; X86:         callq void_callee@PLT
; X86-NEXT:    callq __commit_tls
; X86:         retq

; AARCH64-LABEL: last_call_is_tail:
; AARCH64-NOT:     {{^[[:space:]]+b[[:space:]]}}
; AARCH64:         bl callee
; AARCH64:         bl __commit_tls
; AARCH64:         ret
; AARCH64-LABEL: void_tail_call:
; AARCH64-NOT:     {{^[[:space:]]+b[[:space:]]}}
; AARCH64:         bl void_callee
; AARCH64-NEXT:    bl __commit_tls
; AARCH64:         ret

define i64 @last_call_is_tail(i64 %x) {
  %y = add i64 %x, 1
  %r = tail call i64 @callee(i64 %y)
  ret i64 %r
}

define void @void_tail_call() {
  tail call void @void_callee()
  ret void
}
