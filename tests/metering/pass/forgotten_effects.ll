; After metering, a function reads and writes the thread-locals, commits and
; may end the process: the effects the optimiser had proved (memory(none),
; willreturn, nosync, nofree, speculatable) are dropped from definitions,
; declarations and call sites, so nothing after the pass may move a call
; across the caller's updates or assume it returns.  Intrinsics keep theirs.
;
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering,verify -S %s | FileCheck %s

; CHECK:       define i64 @pure(i64 %x) #[[METERED:[0-9]+]]
define i64 @pure(i64 %x) #0 {
  %y = mul i64 %x, 3
  ret i64 %y
}

; CHECK:       define i64 @caller(i64 %x) #[[METERED]]
; CHECK:         %r = call i64 @pure(i64 %x){{$}}
; CHECK:         %s = call i64 @declared_pure(i64 %r){{$}}
; CHECK:         %m = call i64 @llvm.umax.i64(i64 %s, i64 1)
define i64 @caller(i64 %x) #0 {
  %r = call i64 @pure(i64 %x) #0
  %s = call i64 @declared_pure(i64 %r) #0
  %m = call i64 @llvm.umax.i64(i64 %s, i64 1)
  ret i64 %m
}

; CHECK: declare i64 @declared_pure(i64){{$}}
declare i64 @declared_pure(i64) #0

; CHECK: declare i64 @llvm.umax.i64(i64, i64) #[[INTRINSIC:[0-9]+]]
declare i64 @llvm.umax.i64(i64, i64)

; CHECK: attributes #[[METERED]] = { "disable-tail-calls"="true" "nooutline" }
; CHECK: attributes #[[INTRINSIC]] = { nocallback nofree nosync nounwind speculatable willreturn memory(none) }
attributes #0 = { nofree nosync willreturn speculatable memory(none) }
