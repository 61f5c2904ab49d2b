; A block whose charge is 0 receives no instrumentation, and a function
; whose blocks all charge 0 still commits before it returns.
;
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering,verify -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-unknown-linux-gnu"

; Returning a constant: one block of charge 0, no fuel, no signature, and
; the commit that folds whatever the callers left pending.
; CHECK-LABEL: define i32 @returns_constant(
; CHECK-NEXT:  notail call void @__commit_tls()
; CHECK-NEXT:  ret i32 42
; CHECK-NEXT:  }
define i32 @returns_constant() {
  ret i32 42
}

; The middle block only branches and keeps its single instruction; the
; entry's charge (1) travels through it to the return's flush.
; CHECK-LABEL: define i64 @empty_middle_block(
; CHECK:       entry:
; CHECK-NEXT:    %sum = add i64 %a, %b
; CHECK-NEXT:    br label %middle
; CHECK:       middle:
; CHECK-NEXT:    br label %exit
; CHECK:       exit:
; CHECK-NEXT:    call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:    [[ACC:%.*]] = load i64
; CHECK-NEXT:    add i64 [[ACC]], 1
define i64 @empty_middle_block(i64 %a, i64 %b) {
entry:
  %sum = add i64 %a, %b
  br label %middle
middle:
  br label %exit
exit:
  ret i64 %sum
}
