; A loop that calls nothing keeps its charges in registers: each iteration
; adds the body's charge (3) and XORs its constant into PHI-carried
; pending values, and the thread-locals are written once, after the loop.
; A loop with a call flushes before the call in every iteration.
;
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering,verify -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-unknown-linux-gnu"

declare void @visit(i64)

; CHECK-LABEL: define i64 @call_free_loop(
; CHECK:       loop:
; CHECK-NEXT:    [[SIG:%.*]] = phi i64 [ {{-?[0-9]+}}, %entry ], [ [[SIG_NEXT:%.*]], %loop ]
; CHECK-NEXT:    [[FUEL:%.*]] = phi i64 [ 0, %entry ], [ [[FUEL_NEXT:%.*]], %loop ]
; CHECK:         [[FUEL_NEXT]] = add i64 [[FUEL]], 3
; CHECK-NEXT:    [[SIG_NEXT]] = xor i64 [[SIG]], {{-?[0-9]+}}
; CHECK-NOT:     @__thread_local_
; CHECK:         br i1 %done, label %exit, label %loop
; CHECK:       exit:
; CHECK-NEXT:    call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:    [[ACC:%.*]] = load i64
; CHECK-NEXT:    add i64 [[ACC]], [[FUEL_NEXT]]
; CHECK:         xor i64 {{%.*}}, [[SIG_NEXT]]
; CHECK:         notail call void @__commit_tls()
define i64 @call_free_loop(i64 %n) {
entry:
  br label %loop
loop:
  %i = phi i64 [ 0, %entry ], [ %i.next, %loop ]
  %sum = phi i64 [ 0, %entry ], [ %sum.next, %loop ]
  %sum.next = add i64 %sum, %i
  %i.next = add i64 %i, 1
  %done = icmp eq i64 %i.next, %n
  br i1 %done, label %exit, label %loop
exit:
  ret i64 %sum.next
}

; The entry block is the loop (charge 2 + the call's 5): its pending values
; enter as 0 from the flush of the previous iteration.
; CHECK-LABEL: define void @loop_with_call(
; CHECK:       loop:
; CHECK-NOT:     phi i64 [ 7
; CHECK:         call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:    [[ACC:%.*]] = load i64
; CHECK-NEXT:    add i64 [[ACC]], 7
; CHECK:         call void @visit(i64 %i)
; CHECK-NOT:     @__thread_local_fuel_used
; CHECK:         br i1 %done
define void @loop_with_call(i64 %n) {
entry:
  br label %loop
loop:
  %i = phi i64 [ 0, %entry ], [ %i.next, %loop ]
  call void @visit(i64 %i)
  %i.next = add i64 %i, 1
  %done = icmp eq i64 %i.next, %n
  br i1 %done, label %exit, label %loop
exit:
  ret void
}
