; Functions that are not metered: the runtime's own __commit_tls and
; __check_fuel, and functions whose body is not emitted in this module
; (declarations, available_externally).
;
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering,verify -S %s | FileCheck %s

@__thread_local_fuel_used = thread_local(initialexec) global i64 0
@__fuel_remaining = global i64 10000

; CHECK-LABEL: define void @__commit_tls(
; CHECK-NEXT:    %fuel = load i64, ptr @__thread_local_fuel_used
; CHECK-NEXT:    call void @__check_fuel(i64 %fuel)
; CHECK-NEXT:    ret void
define void @__commit_tls() {
  %fuel = load i64, ptr @__thread_local_fuel_used
  call void @__check_fuel(i64 %fuel)
  ret void
}

; CHECK-LABEL: define void @__check_fuel(
; CHECK-NEXT:    %left = atomicrmw sub ptr @__fuel_remaining, i64 %amount monotonic
; CHECK-NEXT:    ret void
define void @__check_fuel(i64 %amount) {
  %left = atomicrmw sub ptr @__fuel_remaining, i64 %amount monotonic
  ret void
}

; CHECK-LABEL: define available_externally i64 @inline_copy(
; CHECK-NEXT:    %y = add i64 %x, 1
; CHECK-NEXT:    ret i64 %y
define available_externally i64 @inline_copy(i64 %x) {
  %y = add i64 %x, 1
  ret i64 %y
}
