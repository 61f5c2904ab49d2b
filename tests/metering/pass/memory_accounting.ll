; The accounting steps, immediately before every call of an allocation
; entry point, as relaxed atomics on the exported counters:
;   allocate n:        old = curr += n; total += n; peak = max(peak, old)
;   reallocate o -> n: d = n - o; old = curr += d; total += max(d, 0);
;                      peak = max(peak, old)
;   deallocate n:      curr -= n
; Invokes are accounted like calls.
;
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering,verify -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-unknown-linux-gnu"

; CHECK: @__curr_memory_usage = external global i64
; CHECK: @__total_memory_usage = external global i64
; CHECK: @__max_memory_usage = external global i64

declare ptr @zoq_alloc(i64, i64)
declare ptr @zoq_alloc_zeroed(i64, i64)
declare ptr @zoq_realloc(ptr, i64, i64, i64)
declare void @zoq_dealloc(ptr, i64, i64)
declare i32 @__gxx_personality_v0(...)

; CHECK-LABEL: define ptr @allocate(
; CHECK:         [[OLD:%.*]] = atomicrmw add ptr @__curr_memory_usage, i64 %n monotonic, align 8
; CHECK-NEXT:    atomicrmw add ptr @__total_memory_usage, i64 %n monotonic, align 8
; CHECK-NEXT:    atomicrmw max ptr @__max_memory_usage, i64 [[OLD]] monotonic, align 8
; CHECK-NEXT:    %p = call ptr @zoq_alloc(i64 %n, i64 8)
define ptr @allocate(i64 %n) {
  %p = call ptr @zoq_alloc(i64 %n, i64 8)
  ret ptr %p
}

; CHECK-LABEL: define ptr @allocate_zeroed(
; CHECK:         [[OLD:%.*]] = atomicrmw add ptr @__curr_memory_usage, i64 %n monotonic, align 8
; CHECK-NEXT:    atomicrmw add ptr @__total_memory_usage, i64 %n monotonic, align 8
; CHECK-NEXT:    atomicrmw max ptr @__max_memory_usage, i64 [[OLD]] monotonic, align 8
; CHECK-NEXT:    %p = call ptr @zoq_alloc_zeroed(i64 %n, i64 4)
define ptr @allocate_zeroed(i64 %n) {
  %p = call ptr @zoq_alloc_zeroed(i64 %n, i64 4)
  ret ptr %p
}

; CHECK-LABEL: define ptr @reallocate(
; CHECK:         [[DIFF:%.*]] = sub i64 %new, %old
; CHECK-NEXT:    [[OLD:%.*]] = atomicrmw add ptr @__curr_memory_usage, i64 [[DIFF]] monotonic, align 8
; CHECK-NEXT:    [[GROWTH:%.*]] = call i64 @llvm.smax.i64(i64 [[DIFF]], i64 0)
; CHECK-NEXT:    atomicrmw add ptr @__total_memory_usage, i64 [[GROWTH]] monotonic, align 8
; CHECK-NEXT:    atomicrmw max ptr @__max_memory_usage, i64 [[OLD]] monotonic, align 8
; CHECK-NEXT:    %q = call ptr @zoq_realloc(ptr %p, i64 %old, i64 8, i64 %new)
define ptr @reallocate(ptr %p, i64 %old, i64 %new) {
  %q = call ptr @zoq_realloc(ptr %p, i64 %old, i64 8, i64 %new)
  ret ptr %q
}

; CHECK-LABEL: define void @deallocate(
; CHECK:         atomicrmw sub ptr @__curr_memory_usage, i64 %n monotonic, align 8
; CHECK-NOT:     @__total_memory_usage
; CHECK-NOT:     @__max_memory_usage
; CHECK-NEXT:    call void @zoq_dealloc(ptr %p, i64 %n, i64 1)
define void @deallocate(ptr %p, i64 %n) {
  call void @zoq_dealloc(ptr %p, i64 %n, i64 1)
  ret void
}

; The fuel flush comes first, then the accounting, then the call.
; CHECK-LABEL: define ptr @allocate_in_invoke(
; CHECK:         store i64 {{%.*}}, ptr {{%.*}}, align 8
; CHECK:         atomicrmw add ptr @__curr_memory_usage, i64 %size monotonic, align 8
; CHECK-NEXT:    atomicrmw add ptr @__total_memory_usage, i64 %size monotonic, align 8
; CHECK-NEXT:    atomicrmw max ptr @__max_memory_usage
; CHECK-NEXT:    %p = invoke ptr @zoq_alloc(i64 %size, i64 16)
define ptr @allocate_in_invoke(i64 %n) personality ptr @__gxx_personality_v0 {
entry:
  %size = shl i64 %n, 3
  %p = invoke ptr @zoq_alloc(i64 %size, i64 16) to label %done unwind label %pad
done:
  ret ptr %p
pad:
  %lp = landingpad { ptr, i32 } cleanup
  resume { ptr, i32 } %lp
}

; Other functions are not accounted.
; CHECK-LABEL: define ptr @not_an_entry_point(
; CHECK-NOT:     atomicrmw
; CHECK:         ret ptr
declare ptr @malloc(i64)
define ptr @not_an_entry_point(i64 %n) {
  %p = call ptr @malloc(i64 %n)
  ret ptr %p
}
