; Modules the pass refuses, each with its message: code that would run when
; the shared object is loaded or unloaded (loading must change no counter),
; and an allocation entry point whose address escapes (its calls could not
; all be accounted).
;
; RUN: split-file %s %t
; RUN: not opt -load-pass-plugin=%plugin -passes=zoq-metering -disable-output %t/initialiser.ll 2>&1 | FileCheck %s --check-prefix=CTORS
; RUN: not opt -load-pass-plugin=%plugin -passes=zoq-metering -disable-output %t/finaliser.ll 2>&1 | FileCheck %s --check-prefix=DTORS
; RUN: not opt -load-pass-plugin=%plugin -passes=zoq-metering -disable-output %t/exit_handler.ll 2>&1 | FileCheck %s --check-prefix=ATEXIT
; RUN: not opt -load-pass-plugin=%plugin -passes=zoq-metering -disable-output %t/escaping_allocator.ll 2>&1 | FileCheck %s --check-prefix=ESCAPE
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering -disable-output %t/empty_initialisers.ll

; CTORS: error: zoq-metering: module '{{.*}}initialiser.ll' has llvm.global_ctors entries; metered code must not run when the shared object is loaded or unloaded
; DTORS: error: zoq-metering: module '{{.*}}finaliser.ll' has llvm.global_dtors entries
; ATEXIT: error: zoq-metering: module '{{.*}}exit_handler.ll' calls __cxa_atexit; metered code must not run when the process exits or the object is unloaded
; ESCAPE: error: zoq-metering: the address of zoq_alloc is taken; allocation entry points must be called directly

;--- initialiser.ll
@llvm.global_ctors = appending global [1 x { i32, ptr, ptr }] [{ i32, ptr, ptr } { i32 65535, ptr @init, ptr null }]
define internal void @init() {
  ret void
}

;--- finaliser.ll
@llvm.global_dtors = appending global [1 x { i32, ptr, ptr }] [{ i32, ptr, ptr } { i32 65535, ptr @fini, ptr null }]
define internal void @fini() {
  ret void
}

;--- exit_handler.ll
@object = internal global i8 0
@__dso_handle = external hidden global i8
declare i32 @__cxa_atexit(ptr, ptr, ptr)
define internal void @destroy(ptr %p) {
  ret void
}
define void @first_use() {
  %r = call i32 @__cxa_atexit(ptr @destroy, ptr @object, ptr @__dso_handle)
  ret void
}

;--- escaping_allocator.ll
declare ptr @zoq_alloc(i64, i64)
@allocator = global ptr @zoq_alloc

;--- empty_initialisers.ll
@llvm.global_ctors = appending global [0 x { i32, ptr, ptr }] zeroinitializer
define void @f() {
  ret void
}
