; A musttail call would replace the caller's return, leaving no place for
; the commit: it is a build error.
;
; RUN: not opt -load-pass-plugin=%plugin -passes=zoq-metering -disable-output %s 2>&1 | FileCheck %s

; CHECK: error: {{.*}}zoq-metering: musttail call in metered code

declare i64 @callee(i64)

define i64 @forwards(i64 %x) {
  %r = musttail call i64 @callee(i64 %x)
  ret i64 %r
}
