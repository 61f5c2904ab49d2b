; Block constants come from the function's name and the block's position
; only: the same function gets the same constants in another module, next
; to other functions, and in every run.
;
; The values are those of the documented hash: constant(name, index) =
; mix64(fnv1a64(name) + 0x9e3779b97f4a7c15 * (index + 1)).  For @stable:
; blocks 0 and 1 fold into 82772796694687129, blocks 0 and 2 into
; -4171429298600564029.
;
; RUN: split-file %s %t
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering,verify -S %t/alone.ll | FileCheck %s
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering,verify -S %t/with_neighbour.ll | FileCheck %s
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering -S %t/with_neighbour.ll -o %t/first.ll
; RUN: opt -load-pass-plugin=%plugin -passes=zoq-metering -S %t/with_neighbour.ll -o %t/second.ll
; RUN: diff %t/first.ll %t/second.ll

; CHECK-LABEL: define i64 @stable(
; CHECK:       join:
; CHECK-NEXT:    phi i64 [ 82772796694687129, %left ], [ -4171429298600564029, %right ]

;--- alone.ll
define i64 @stable(i64 %x) {
entry:
  %c = icmp ult i64 %x, 10
  br i1 %c, label %left, label %right
left:
  %a = add i64 %x, 1
  br label %join
right:
  %b = mul i64 %x, 3
  br label %join
join:
  %r = phi i64 [ %a, %left ], [ %b, %right ]
  ret i64 %r
}

;--- with_neighbour.ll
source_filename = "elsewhere/another_file.cpp"

define i64 @neighbour(i64 %x) {
entry:
  %c = icmp eq i64 %x, 0
  br i1 %c, label %zero, label %other
zero:
  ret i64 1
other:
  %y = sub i64 %x, 1
  ret i64 %y
}

define i64 @stable(i64 %x) {
entry:
  %c = icmp ult i64 %x, 10
  br i1 %c, label %left, label %right
left:
  %a = add i64 %x, 1
  br label %join
right:
  %b = mul i64 %x, 3
  br label %join
join:
  %r = phi i64 [ %a, %left ], [ %b, %right ]
  ret i64 %r
}
