; The cost model for calls: a call that does not end its block counts 4
; plus 1 per argument (an sret pointer is an argument); inline assembly
; counts 1; an invoke ends its block and counts 0.  The block's whole charge
; is in the thread-local before its first call.
;
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering,verify -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-unknown-linux-gnu"

%pair = type { i64, i64 }

declare void @nothing()
declare i64 @three(i64, i64, i64)
declare void @make_pair(ptr sret(%pair), i64)
declare i32 @variadic(ptr, ...)
declare i32 @__gxx_personality_v0(...)

; CHECK-LABEL: define void @call_without_arguments(
; CHECK:       call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:  [[ACC:%.*]] = load i64
; CHECK-NEXT:  add i64 [[ACC]], 4
; CHECK:       call void @nothing()
define void @call_without_arguments() {
  call void @nothing()
  ret void
}

; Two calls in one block: both charges (7 + 7) and the add before the first.
; CHECK-LABEL: define i64 @two_calls_of_three_arguments(
; CHECK:       call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:  [[ACC:%.*]] = load i64
; CHECK-NEXT:  add i64 [[ACC]], 15
; CHECK:       %first = call i64 @three(
; CHECK-NEXT:  %second = call i64 @three(
define i64 @two_calls_of_three_arguments(i64 %a) {
  %first = call i64 @three(i64 %a, i64 1, i64 2)
  %second = call i64 @three(i64 %first, i64 1, i64 2)
  %sum = add i64 %first, %second
  ret i64 %sum
}

; CHECK-LABEL: define void @call_with_result_pointer(
; CHECK:       call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:  [[ACC:%.*]] = load i64
; CHECK-NEXT:  add i64 [[ACC]], 6
; CHECK:       call void @make_pair(
define void @call_with_result_pointer(ptr %out, i64 %x) {
  call void @make_pair(ptr sret(%pair) %out, i64 %x)
  ret void
}

; Variadic and indirect calls count the arguments they pass.
; CHECK-LABEL: define i32 @variadic_and_indirect(
; CHECK:       call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:  [[ACC:%.*]] = load i64
; CHECK-NEXT:  add i64 [[ACC]], 12
define i32 @variadic_and_indirect(ptr %format, ptr %callee) {
  %printed = call i32 (ptr, ...) @variadic(ptr %format, i64 1, i64 2)
  %result = call i32 %callee(i32 %printed)
  ret i32 %result
}

; Inline assembly is code in place: 1, and no flush before it.
; CHECK-LABEL: define i64 @inline_assembly(
; CHECK-NOT:   @__thread_local_fuel_used
; CHECK:       call i64 asm
; CHECK:       call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:  [[ACC:%.*]] = load i64
; CHECK-NEXT:  add i64 [[ACC]], 1
; CHECK:       notail call void @__commit_tls()
define i64 @inline_assembly(i64 %x) {
  %y = call i64 asm "mov $1, $0", "=r,r"(i64 %x)
  ret i64 %y
}

; The invoke ends its block: 0 for it, 1 for the add before it.
; CHECK-LABEL: define i64 @invoke_counts_nothing(
; CHECK:       call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:  [[ACC:%.*]] = load i64
; CHECK-NEXT:  add i64 [[ACC]], 1
; CHECK:       invoke i64 @three(
define i64 @invoke_counts_nothing(i64 %a) personality ptr @__gxx_personality_v0 {
entry:
  %b = add i64 %a, 1
  %r = invoke i64 @three(i64 %b, i64 %b, i64 %b) to label %done unwind label %pad
done:
  ret i64 %r
pad:
  %lp = landingpad { ptr, i32 } cleanup
  resume { ptr, i32 } %lp
}
