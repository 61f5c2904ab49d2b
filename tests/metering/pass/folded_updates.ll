; Updates of blocks that run one after the other without a call between
; them fold into one: the charges add up and the constants XOR together,
; so a straight run of blocks writes the thread-locals once, with the sum.
; Through a branch, each path carries its own sum to the join.
;
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering,verify -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-unknown-linux-gnu"

declare void @call_me()

; Charges 1, 2 and 3 in a chain: one flush of 6 at the return.
; CHECK-LABEL: define i64 @chain(
; CHECK-COUNT-1: @__thread_local_fuel_used)
; CHECK-NEXT:    [[ACC:%.*]] = load i64
; CHECK-NEXT:    add i64 [[ACC]], 6
; CHECK-NOT:     @__thread_local_fuel_used
; CHECK:         ret i64
define i64 @chain(i64 %x) {
first:
  %a = add i64 %x, 1
  br label %second
second:
  %b = mul i64 %a, %a
  %c = sub i64 %b, 3
  br label %third
third:
  %d = xor i64 %c, 5
  %e = and i64 %d, 255
  %f = or i64 %e, 1
  ret i64 %f
}

; A diamond: entry (1) with then (2) or else (1), then the join (1).  The
; join's update moves into its incoming paths, so the flush adds a PHI of
; the two paths' whole sums, 4 and 3.
; CHECK-LABEL: define i64 @diamond(
; CHECK:       join:
; CHECK-NEXT:    phi i64
; CHECK-NEXT:    [[FUEL:%.*]] = phi i64 [ 4, %then ], [ 3, %else ]
; CHECK-NEXT:    %v = phi i64
; CHECK-NEXT:    %w = add i64 %v, 1
; CHECK:         [[ACC:%.*]] = load i64
; CHECK-NEXT:    add i64 [[ACC]], [[FUEL]]
define i64 @diamond(i64 %x) {
entry:
  %c = icmp slt i64 %x, 0
  br i1 %c, label %then, label %else
then:
  %n = sub i64 0, %x
  %m = mul i64 %n, 2
  br label %join
else:
  %p = add i64 %x, 7
  br label %join
join:
  %v = phi i64 [ %m, %then ], [ %p, %else ]
  %w = add i64 %v, 1
  ret i64 %w
}

; After a call nothing is pending: the block after it flushes only its own
; charge, and a return right after a call commits without a flush.
; CHECK-LABEL: define void @after_a_call(
; CHECK:         add i64 {{%.*}}, 5
; CHECK-NEXT:    store i64
; CHECK:         call void @call_me()
; CHECK-NEXT:    notail call void @__commit_tls()
; CHECK-NEXT:    ret void
define void @after_a_call(i64 %x) {
  %y = add i64 %x, 1
  call void @call_me()
  ret void
}
