; `opt -stats` reports what the pass did: functions metered, blocks
; instrumented (charge above 0), update points left after folding, flushes,
; commits and accounting sites.  The reference form has one update point per
; instrumented block and no flushes.
;
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering -stats -disable-output %s 2>&1 \
; RUN:   | FileCheck %s --check-prefix=REGISTERS
; RUN: opt -load-pass-plugin=%plugin -passes='zoq-metering<direct-updates>' -stats \
; RUN:   -disable-output %s 2>&1 | FileCheck %s --check-prefix=DIRECT
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering -disable-output %s 2>&1 \
; RUN:   | FileCheck %s --allow-empty --check-prefix=QUIET

target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-unknown-linux-gnu"

declare ptr @zoq_alloc(i64, i64)
declare void @zoq_dealloc(ptr, i64, i64)
declare void @work(i64)

; Three charged blocks: entry, loop and exit.  Two update points remain: the
; loop's addition to the pending fuel and the exit's (the entry's charge is
; a constant that flows into the loop).  One flush of each pending value,
; before @work; the allocation calls find nothing pending and keep no flush.
; Two accounting sites.
define void @counted(i64 %n) {
entry:
  %start = add i64 %n, 1
  br label %loop
loop:
  %i = phi i64 [ %start, %entry ], [ %next, %loop ]
  %next = add i64 %i, -1
  %done = icmp eq i64 %next, 0
  br i1 %done, label %exit, label %loop
exit:
  call void @work(i64 %n)
  %block = call ptr @zoq_alloc(i64 64, i64 8)
  call void @zoq_dealloc(ptr %block, i64 64, i64 8)
  ret void
}

; No charge at all: a commit and nothing else.
define i64 @constant() {
  ret i64 7
}

; REGISTERS-DAG: 2 zoq-metering - Accounting sites (calls of allocation entry points)
; REGISTERS-DAG: 3 zoq-metering - Blocks instrumented (charge above 0)
; REGISTERS-DAG: 2 zoq-metering - Commits (one before each return)
; REGISTERS-DAG: 2 zoq-metering - Flushes of a pending value into its thread-local
; REGISTERS-DAG: 2 zoq-metering - Functions metered
; REGISTERS-DAG: 2 zoq-metering - Update points: charge additions left after folding

; DIRECT-DAG: 3 zoq-metering - Blocks instrumented (charge above 0)
; DIRECT-DAG: 3 zoq-metering - Update points: charge additions left after folding
; DIRECT-NOT: Flushes

; QUIET-NOT: zoq-metering
