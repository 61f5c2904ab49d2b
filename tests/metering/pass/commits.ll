; A commit (notail) right before every `ret`, after the flush of the
; returning path's charge; none before `resume`, `unreachable` or a call
; that does not return, whose paths keep their charges in the
; thread-locals.
;
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering,verify -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-unknown-linux-gnu"

declare void @raise_fault(ptr) noreturn
declare void @may_throw()
declare i32 @__gxx_personality_v0(...)

; Two returns, two commits, each after its own path's flush.
; CHECK-LABEL: define i64 @two_returns(
; CHECK:       small:
; CHECK:         add i64 {{%.*}}, 2
; CHECK:         store i64
; CHECK:         xor i64
; CHECK:         store i64
; CHECK-NEXT:    notail call void @__commit_tls()
; CHECK-NEXT:    ret i64 %doubled
; CHECK:       large:
; CHECK:         add i64 {{%.*}}, 2
; CHECK:         store i64
; CHECK:         xor i64
; CHECK:         store i64
; CHECK-NEXT:    notail call void @__commit_tls()
; CHECK-NEXT:    ret i64 %halved
define i64 @two_returns(i64 %x) {
entry:
  %is_small = icmp ult i64 %x, 100
  br i1 %is_small, label %small, label %large
small:
  %doubled = shl i64 %x, 1
  ret i64 %doubled
large:
  %halved = lshr i64 %x, 1
  ret i64 %halved
}

; The fault path: its charge is flushed before the call that does not
; return, and nothing commits there.
; CHECK-LABEL: define i64 @checked_index(
; CHECK:       fault:
; CHECK:         store i64
; CHECK:         call void @raise_fault(ptr %message)
; CHECK-NEXT:    unreachable
; CHECK:       ok:
; CHECK:         notail call void @__commit_tls()
; CHECK-NEXT:    ret i64
define i64 @checked_index(i64 %i, i64 %n, ptr %message) {
entry:
  %in_range = icmp ult i64 %i, %n
  br i1 %in_range, label %ok, label %fault
fault:
  call void @raise_fault(ptr %message)
  unreachable
ok:
  %next = add i64 %i, 1
  ret i64 %next
}

; Exception propagation into the caller: the cleanup's charge is flushed
; before `resume`, and there is no commit on that path.
; CHECK-LABEL: define void @cleanup_then_resume(
; CHECK:       cleanup:
; CHECK-NEXT:    %lp = landingpad
; CHECK:         store i64
; CHECK-NOT:     __commit_tls
; CHECK:         resume
; CHECK:       done:
; CHECK-NEXT:    notail call void @__commit_tls()
; CHECK-NEXT:    ret void
define void @cleanup_then_resume(ptr %counter) personality ptr @__gxx_personality_v0 {
entry:
  invoke void @may_throw() to label %done unwind label %cleanup
cleanup:
  %lp = landingpad { ptr, i32 } cleanup
  %old = load i64, ptr %counter
  %new = add i64 %old, 1
  store i64 %new, ptr %counter
  resume { ptr, i32 } %lp
done:
  ret void
}

; The commit follows the result's computation: nothing but the return
; comes after it.
; CHECK-LABEL: define i64 @result_before_commit(
; CHECK:         %result = mul i64 %a, %b
; CHECK:         notail call void @__commit_tls()
; CHECK-NEXT:    ret i64 %result
define i64 @result_before_commit(i64 %a, i64 %b) {
  %result = mul i64 %a, %b
  ret i64 %result
}
