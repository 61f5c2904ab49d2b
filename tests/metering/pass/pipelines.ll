; The pass joins the end of every default pipeline, -O0 included, and runs
; on optnone functions (it reports itself required).  A module that is
; already metered is left as it is, so a second run adds nothing.
;
; RUN: opt -load-pass-plugin=%plugin -passes='default<O0>' -S %s | FileCheck %s
; RUN: opt -load-pass-plugin=%plugin -passes='default<O1>' -S %s | FileCheck %s
; RUN: opt -load-pass-plugin=%plugin -passes='default<O2>' -S %s | FileCheck %s
; RUN: opt -load-pass-plugin=%plugin -passes='default<O3>' -S %s | FileCheck %s
; RUN: opt -load-pass-plugin=%plugin -passes='default<Os>' -S %s | FileCheck %s
; RUN: opt -load-pass-plugin=%plugin -passes='default<Oz>' -S %s | FileCheck %s
; RUN: opt -load-pass-plugin=%plugin -passes='default<O2>,zoq-metering,zoq-metering,verify' -S %s | FileCheck %s --check-prefix=ONCE

; CHECK-LABEL: define {{.*}}i64 @unoptimised(
; CHECK:         @__thread_local_fuel_used
; CHECK:         notail call void @__commit_tls()
; CHECK-NEXT:    ret i64
; CHECK: !zoq.metered = !{}

; ONCE-LABEL: define {{.*}}i64 @unoptimised(
; ONCE-COUNT-1: notail call void @__commit_tls()
; ONCE-NOT:     notail call void @__commit_tls()
; ONCE:       }

define i64 @unoptimised(i64 %x) noinline optnone {
  %y = mul i64 %x, 3
  ret i64 %y
}
