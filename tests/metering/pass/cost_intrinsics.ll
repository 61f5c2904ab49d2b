; The cost model for intrinsics: block copy and fill 2 each; bit counting,
; byte swap and traps 1 each; other value-computing intrinsics 1 each; debug,
; lifetime and optimiser markers 0 each.  No intrinsic is a call that needs
; the thread-locals flushed before it.
;
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering,verify -S %s | FileCheck %s

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-unknown-linux-gnu"

; CHECK-LABEL: define void @copy_and_fill(
; CHECK-NOT:   @__thread_local_fuel_used
; CHECK:       call void @llvm.memmove
; CHECK:       call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:  [[ACC:%.*]] = load i64
; CHECK-NEXT:  add i64 [[ACC]], 6
define void @copy_and_fill(ptr %to, ptr %from, i64 %n) {
  call void @llvm.memcpy.p0.p0.i64(ptr %to, ptr %from, i64 %n, i1 false)
  call void @llvm.memset.p0.i64(ptr %to, i8 0, i64 %n, i1 false)
  call void @llvm.memmove.p0.p0.i64(ptr %to, ptr %from, i64 %n, i1 false)
  ret void
}

; CHECK-LABEL: define i64 @bit_operations(
; CHECK:       call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:  [[ACC:%.*]] = load i64
; CHECK-NEXT:  add i64 [[ACC]], 8
define i64 @bit_operations(i64 %x) {
  %1 = call i64 @llvm.ctpop.i64(i64 %x)
  %2 = call i64 @llvm.ctlz.i64(i64 %1, i1 false)
  %3 = call i64 @llvm.cttz.i64(i64 %2, i1 false)
  %4 = call i64 @llvm.bswap.i64(i64 %3)
  %5 = call i64 @llvm.umax.i64(i64 %4, i64 %x)
  %6 = call i64 @llvm.fshl.i64(i64 %5, i64 %x, i64 3)
  %7 = call { i64, i1 } @llvm.uadd.with.overflow.i64(i64 %6, i64 %x)
  ; 1 more: extractvalue computes a value.
  %8 = extractvalue { i64, i1 } %7, 0
  ret i64 %8
}

; A trap counts 1; it is no call, so its charge is flushed only at the
; `unreachable` that follows, and nothing commits.
; CHECK-LABEL: define void @trap(
; CHECK:       call void @llvm.trap()
; CHECK-NEXT:  call {{.*}}@llvm.threadlocal.address.p0(ptr {{.*}}@__thread_local_fuel_used)
; CHECK-NEXT:  [[ACC:%.*]] = load i64
; CHECK-NEXT:  add i64 [[ACC]], 1
; CHECK-NOT:   __commit_tls
; CHECK:       unreachable
define void @trap() {
  call void @llvm.trap()
  unreachable
}

; Markers cost nothing: the block is left alone.
; CHECK-LABEL: define i64 @markers(
; CHECK-NOT:   @__thread_local_
; CHECK:       notail call void @__commit_tls()
define i64 @markers(i64 %x) !dbg !5 {
  %slot = alloca i64
  call void @llvm.lifetime.start.p0(i64 8, ptr %slot)
  call void @llvm.dbg.value(metadata i64 %x, metadata !9, metadata !DIExpression()), !dbg !10
  call void @llvm.assume(i1 true)
  %hint = call i1 @llvm.expect.i1(i1 true, i1 true)
  call void @llvm.lifetime.end.p0(i64 8, ptr %slot)
  ret i64 %x, !dbg !10
}

declare void @llvm.memcpy.p0.p0.i64(ptr, ptr, i64, i1)
declare void @llvm.memset.p0.i64(ptr, i8, i64, i1)
declare void @llvm.memmove.p0.p0.i64(ptr, ptr, i64, i1)
declare i64 @llvm.ctpop.i64(i64)
declare i64 @llvm.ctlz.i64(i64, i1)
declare i64 @llvm.cttz.i64(i64, i1)
declare i64 @llvm.bswap.i64(i64)
declare i64 @llvm.umax.i64(i64, i64)
declare i64 @llvm.fshl.i64(i64, i64, i64)
declare { i64, i1 } @llvm.uadd.with.overflow.i64(i64, i64)
declare void @llvm.trap()
declare void @llvm.lifetime.start.p0(i64, ptr)
declare void @llvm.lifetime.end.p0(i64, ptr)
declare void @llvm.dbg.value(metadata, metadata, metadata)
declare void @llvm.assume(i1)
declare i1 @llvm.expect.i1(i1, i1)

!llvm.dbg.cu = !{!0}
!llvm.module.flags = !{!3, !4}
!0 = distinct !DICompileUnit(language: DW_LANG_C_plus_plus_14, file: !1, producer: "fixture", isOptimized: true, runtimeVersion: 0, emissionKind: FullDebug)
!1 = !DIFile(filename: "markers.cpp", directory: "")
!3 = !{i32 2, !"Debug Info Version", i32 3}
!4 = !{i32 7, !"Dwarf Version", i32 5}
!5 = distinct !DISubprogram(name: "markers", scope: !1, file: !1, line: 1, type: !6, scopeLine: 1, spFlags: DISPFlagDefinition | DISPFlagOptimized, unit: !0)
!6 = !DISubroutineType(types: !7)
!7 = !{!8, !8}
!8 = !DIBasicType(name: "long", size: 64, encoding: DW_ATE_signed)
!9 = !DILocalVariable(name: "x", arg: 1, scope: !5, file: !1, line: 1, type: !8)
!10 = !DILocation(line: 1, column: 1, scope: !5)
