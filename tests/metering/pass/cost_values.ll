; The cost model for operations that compute a value (1 each) and for the
; operations that cost nothing (memory access, stack storage, conversions,
; PHI nodes, freeze, fences: 0 each).  Each function is one block, so the
; charge shows whole in the flush before its commit.
;
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering,verify -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-unknown-linux-gnu"

; CHECK-LABEL: define i64 @integer_arithmetic(
; CHECK:       call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:  [[ACC:%.*]] = load i64
; CHECK-NEXT:  add i64 [[ACC]], 10
; CHECK:       notail call void @__commit_tls()
; CHECK-NEXT:  ret i64
define i64 @integer_arithmetic(i64 %a, i64 %b) {
  %1 = add i64 %a, %b
  %2 = sub i64 %1, %b
  %3 = mul i64 %2, %a
  %4 = udiv i64 %3, %b
  %5 = and i64 %4, %a
  %6 = or i64 %5, %b
  %7 = xor i64 %6, %a
  %8 = shl i64 %7, 3
  %9 = lshr i64 %8, 1
  %10 = ashr i64 %9, 1
  ret i64 %10
}

; CHECK-LABEL: define double @floating_point(
; CHECK:       call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:  [[ACC:%.*]] = load i64
; CHECK-NEXT:  add i64 [[ACC]], 4
define double @floating_point(double %a, double %b) {
  %1 = fadd double %a, %b
  %2 = fmul double %1, %a
  %3 = fneg double %2
  %4 = fdiv double %3, %b
  ret double %4
}

; CHECK-LABEL: define i64 @compare_and_select(
; CHECK:       call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:  [[ACC:%.*]] = load i64
; CHECK-NEXT:  add i64 [[ACC]], 4
define i64 @compare_and_select(i64 %a, double %x) {
  %1 = icmp ult i64 %a, 7
  %2 = fcmp olt double %x, 1.0
  %3 = and i1 %1, %2
  %4 = select i1 %3, i64 %a, i64 7
  ret i64 %4
}

; Address arithmetic and atomic read-modify-write.
; CHECK-LABEL: define i64 @address_and_atomics(
; CHECK:       call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:  [[ACC:%.*]] = load i64
; CHECK-NEXT:  add i64 [[ACC]], 3
define i64 @address_and_atomics(ptr %p, i64 %i) {
  %slot = getelementptr inbounds i64, ptr %p, i64 %i
  %old = atomicrmw add ptr %slot, i64 1 monotonic
  %pair = cmpxchg ptr %slot, i64 %old, i64 0 monotonic monotonic
  ret i64 %old
}

; Vector element access, shuffles and aggregate element access.
; CHECK-LABEL: define i32 @vectors_and_aggregates(
; CHECK:       call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:  [[ACC:%.*]] = load i64
; CHECK-NEXT:  add i64 [[ACC]], 5
define i32 @vectors_and_aggregates(<4 x i32> %v, { i32, i32 } %pair) {
  %1 = insertelement <4 x i32> %v, i32 1, i32 0
  %2 = shufflevector <4 x i32> %1, <4 x i32> %v, <4 x i32> <i32 0, i32 5, i32 2, i32 7>
  %3 = extractelement <4 x i32> %2, i32 1
  %4 = insertvalue { i32, i32 } %pair, i32 %3, 0
  %5 = extractvalue { i32, i32 } %4, 1
  ret i32 %5
}

; Memory access, stack storage, every kind of conversion, freeze and a
; fence: the block charges 0, so it is left alone and only commits.
; CHECK-LABEL: define i64 @free_operations(
; CHECK-NOT:   @__thread_local_
; CHECK:       notail call void @__commit_tls()
; CHECK-NEXT:  ret i64
define i64 @free_operations(ptr %p, i32 %n, double %x) {
  %slot = alloca i64
  %wide = zext i32 %n to i64
  %signed = sext i32 %n to i64
  %narrow = trunc i64 %signed to i16
  %back = zext i16 %narrow to i64
  %float = sitofp i32 %n to double
  %int = fptosi double %x to i64
  %bits = bitcast double %float to i64
  %address = ptrtoint ptr %p to i64
  %pointer = inttoptr i64 %address to ptr
  %fixed = freeze i64 %wide
  store i64 %fixed, ptr %slot
  fence acquire
  %loaded = load i64, ptr %pointer
  ret i64 %loaded
}

; PHI nodes cost nothing: the join block holds a PHI and the return only.
; CHECK-LABEL: define i64 @phi_is_free(
; CHECK:       join:
; CHECK-NEXT:  %value = phi i64
; CHECK-NOT:   add i64
; CHECK:       ret i64 %value
define i64 @phi_is_free(i1 %c, i64 %a) {
entry:
  br i1 %c, label %left, label %join
left:
  br label %join
join:
  %value = phi i64 [ %a, %entry ], [ 0, %left ]
  ret i64 %value
}
