; Invokes and landing pads: the invoking block's charge is flushed before
; the invoke, in the same block; the landing pad's own charge is added
; after the landingpad instruction (its first insertion point) and, like
; every block, after the PHIs; both successors start with nothing pending
; (the normal successor's charge travels on in a PHI to the return).
;
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering,verify -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-unknown-linux-gnu"

declare i64 @may_throw(i64)
declare void @release(ptr)
declare i32 @__gxx_personality_v0(...)
declare ptr @__cxa_begin_catch(ptr)
declare void @__cxa_end_catch()

; CHECK-LABEL: define i64 @catches(
; CHECK:       entry:
; CHECK-NEXT:    %arg = add i64 %x, 1
; CHECK-NEXT:    call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:    [[ACC:%.*]] = load i64
; CHECK-NEXT:    add i64 [[ACC]], 1
; CHECK:         %r = invoke i64 @may_throw(i64 %arg)
; CHECK:       ok:
; CHECK-NEXT:    %doubled = shl i64 %r, 1
; CHECK-NEXT:    br label %join
; CHECK:       handler:
; CHECK-NEXT:    %lp = landingpad { ptr, i32 }
; CHECK-NEXT:            catch ptr null
; CHECK-NEXT:    %exception = extractvalue { ptr, i32 } %lp, 0
; CHECK-NEXT:    call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:    [[ACC:%.*]] = load i64
; CHECK-NEXT:    add i64 [[ACC]], 10
; CHECK:         call ptr @__cxa_begin_catch(ptr %exception)
; CHECK-NEXT:    call void @__cxa_end_catch()
; CHECK:       join:
; CHECK-NEXT:    phi i64 [ {{-?[0-9]+}}, %ok ], [ 0, %handler ]
; CHECK-NEXT:    [[PENDING:%.*]] = phi i64 [ 1, %ok ], [ 0, %handler ]
; CHECK-NEXT:    %result = phi i64
; CHECK-NEXT:    call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:    [[ACC:%.*]] = load i64
; CHECK-NEXT:    add i64 [[ACC]], [[PENDING]]
; CHECK:         notail call void @__commit_tls()
; CHECK-NEXT:    ret i64 %result
define i64 @catches(i64 %x) personality ptr @__gxx_personality_v0 {
entry:
  %arg = add i64 %x, 1
  %r = invoke i64 @may_throw(i64 %arg) to label %ok unwind label %handler
ok:
  %doubled = shl i64 %r, 1
  br label %join
handler:
  %lp = landingpad { ptr, i32 } catch ptr null
  %exception = extractvalue { ptr, i32 } %lp, 0
  %caught = call ptr @__cxa_begin_catch(ptr %exception)
  call void @__cxa_end_catch()
  br label %join
join:
  %result = phi i64 [ %doubled, %ok ], [ -1, %handler ]
  ret i64 %result
}

; A cleanup pad that releases and resumes: its charge goes to the
; thread-locals before the call, nothing commits on the way out.
; CHECK-LABEL: define void @cleans_up(
; CHECK:       cleanup:
; CHECK-NEXT:    %lp = landingpad { ptr, i32 }
; CHECK-NEXT:            cleanup
; CHECK-NEXT:    call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:    [[ACC:%.*]] = load i64
; CHECK-NEXT:    add i64 [[ACC]], 5
; CHECK:         call void @release(ptr %p)
; CHECK-NOT:     __commit_tls
; CHECK:         resume { ptr, i32 } %lp
define void @cleans_up(ptr %p) personality ptr @__gxx_personality_v0 {
entry:
  %r = invoke i64 @may_throw(i64 0) to label %done unwind label %cleanup
done:
  call void @release(ptr %p)
  ret void
cleanup:
  %lp = landingpad { ptr, i32 } cleanup
  call void @release(ptr %p)
  resume { ptr, i32 } %lp
}
